#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Wrangler() {
  const sdk::EnvTable env = {{"CLOUDFLARE_ACCOUNT_ID", field::kAccountID}, {"CLOUDFLARE_API_TOKEN", field::kToken}};
  return {
      .Name = "wrangler",
      .Platform = {"Cloudflare Workers", "https://workers.cloudflare.com"},
      .Credentials = {{
          .Name = credential::kAPIToken,
          .Fields =
              {
                  Optional(field::kAccountID,
                           "The account ID for the Workers related account, can be found in the Cloudflare dashboard, "
                           "can usually be inferred by Wrangler.",
                           {.Length = 32, .Classes = kAlnum}),
                  Secret(field::kToken,
                         "The API token for your Cloudflare account, can be used for authentication for situations "
                         "like CI/CD, and other automation.",
                         {.Length = 37, .Classes = kAlnum}),
              },
          .DocsURL = "https://developers.cloudflare.com/fundamentals/api/get-started/create-token/",
          .ManagementURL = "https://dash.cloudflare.com/profile/api-tokens",
          .Importer = TryEnvVarPair(env),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"wrangler"},
          .Name = "Cloudflare Workers CLI",
          .Uses = Uses(credential::kAPIToken),
          .DocsURL = "https://developers.cloudflare.com/workers/wrangler/",
          .NeedsAuth = NotForHelpOrVersion(),
      }},
  };
}

}  // namespace qx::catalog
