#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Atlas() {
  const sdk::EnvTable env = {
      {"MONGODB_ATLAS_PUBLIC_API_KEY", field::kPublicKey},
      {"MONGODB_ATLAS_PRIVATE_API_KEY", field::kPrivateKey},
  };
  return {
      .Name = "atlas",
      .Platform = {"MongoDB Atlas", "https://www.mongodb.com"},
      .Credentials = {{
          .Name = credential::kAPIKey,
          .Fields =
              {
                  Plain(field::kPublicKey, "Public key used to authenticate to MongoDB Atlas.",
                        {.Length = 8, .Classes = kLower}),
                  Secret(field::kPrivateKey, "Private key used to authenticate to MongoDB Atlas.",
                         {.Length = 36, .Classes = kLower | kDigits, .Specific = "-"}),
              },
          .DocsURL = "https://www.mongodb.com/docs/atlas/configure-api-access/",
          .Importer = TryEnvVarPair(env),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"atlas"},
          .Name = "MongoDB Atlas CLI",
          .Uses = Uses(credential::kAPIKey),
          .DocsURL = "https://www.mongodb.com/docs/atlas/cli/stable/",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs()}),
      }},
  };
}

}  // namespace qx::catalog
