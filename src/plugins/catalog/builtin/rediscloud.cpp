#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin RedisCloud() {
  const sdk::EnvTable env = {{"REDISCLOUD_ACCESS_KEY", field::kAccountKey}, {"REDISCLOUD_SECRET_KEY", field::kUserKey}};
  return {
      .Name = "rediscloud",
      .Platform = {"Redis Cloud", "https://redis.io/cloud/"},
      .Credentials = {{
          .Name = credential::kAPIKey,
          .Fields =
              {
                  Secret(field::kAccountKey,
                         "API Account key (also known as Access Key, or just API Key) to authenticate to Redis "
                         "Enterprise Cloud.",
                         {.Classes = kAlnum}),
                  Secret(field::kUserKey,
                         "API user key (also known as Secret Key) to authenticate to Redis Enterprise Cloud.",
                         {.Classes = kAlnum}),
              },
          .DocsURL = "https://redis.io/docs/latest/operate/rc/api/get-started/manage-api-keys/",
          .ManagementURL = "https://cloud.redis.io/#/access-management/api-keys",
          .Importer = TryEnvVarPair(env),
          .DefaultProvisioner = EnvVars(env),
      }},
  };
}

}  // namespace qx::catalog
