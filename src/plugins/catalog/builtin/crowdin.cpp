/*
 * Describes a Crowdin access token with an optional project and base URL, carried between the
 * environment and the `crowdin` CLI by one table of variables.
 */
#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Crowdin() {
  const sdk::EnvTable env = {
      {"CROWDIN_PERSONAL_TOKEN", field::kToken},
      {"CROWDIN_PROJECT_ID", field::kProjectID},
      {"CROWDIN_BASE_URL", field::kHostAddress},
  };
  // Only the token is required. NeedsAuth lets `crowdin init` run without it when that is the
  // exact command line, since `init` creates a configuration.
  return {
      .Name = "crowdin",
      .Platform = {"Crowdin", "https://crowdin.com"},
      .Credentials = {{
          .Name = credential::kAccessToken,
          .Fields =
              {
                  Secret(field::kToken, "Token used to authenticate to Crowdin.", {.Classes = kLower | kDigits}),
                  Optional(field::kProjectID, "Project ID used to authenticate to Crowdin.", {.Classes = kDigits}),
                  Optional(field::kHostAddress, "Base URL (for Crowdin Enterprise)",
                           {.Classes = kAlnum | kSymbols, .Prefix = "https://"}),
              },
          .DocsURL = "https://developer.crowdin.com/configuration-file/#api-credentials-from-environment-variables",
          .ManagementURL = "https://crowdin.com/settings#api-key",
          .Importer = TryEnvVarPair(env),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"crowdin"},
          .Name = "Crowdin CLI",
          .Uses = Uses(credential::kAccessToken),
          .DocsURL = "https://crowdin.github.io/crowdin-cli/",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs(), NotForExactArgs({"init"})}),
      }},
  };
}

}  // namespace qx::catalog
