#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Sourcegraph() {
  const sdk::EnvTable env = {{"SRC_ENDPOINT", field::kEndpoint}, {"SRC_ACCESS_TOKEN", field::kToken}};
  return {
      .Name = "sourcegraph",
      .Platform = {"Sourcegraph", "https://sourcegraph.com"},
      .Credentials = {{
          .Name = credential::kAccessToken,
          .Fields =
              {
                  AlsoCalled(
                      {"Website", "URL"},
                      Plain(field::kEndpoint, "Base URL of your Sourcegraph instance. Should start with https://",
                            {.Classes = kLower | kDigits | kSymbols, .Prefix = "https://"})),
                  AlsoCalled(
                      {"AccessToken"},
                      Secret(field::kToken, "Access token used to authenticate to Sourcegraph. Should start with sgp_",
                             {.Classes = kAlnum, .Specific = "_", .Prefix = "sgp_"})),
              },
          .DocsURL = "https://sourcegraph.com/docs/cli",
          .ManagementURL = "https://sourcegraph.com/user/settings/tokens",
          .Importer = TryEnvVarPair(env),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"src"},
          .Name = "Sourcegraph CLI",
          .Uses = Uses(credential::kAccessToken),
          .DocsURL = "https://sourcegraph.com/docs/cli",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs()}),
      }},
  };
}

}  // namespace qx::catalog
