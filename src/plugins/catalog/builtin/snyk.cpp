#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Snyk() {
  const sdk::EnvTable env = {{"SNYK_TOKEN", field::kToken}};
  return {
      .Name = "snyk",
      .Platform = {"Snyk", "https://snyk.io"},
      .Credentials = {{
          .Name = credential::kAPIToken,
          .Fields = {Secret(field::kToken, "Token used to authenticate to Snyk.",
                            {.Length = 36, .Classes = kLower | kDigits})},
          .DocsURL = "https://docs.snyk.io/snyk-api/authentication-for-api",
          .ManagementURL = "https://app.snyk.io/account",
          .Importer = TryAll({
              TryEnvVarPair(env),
              TryConfigFile("~/.config/configstore/snyk.json", ParseJSON, {{field::kToken, "api"}}),
          }),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"snyk"},
          .Name = "Snyk CLI",
          .Uses = Uses(credential::kAPIToken),
          .DocsURL = "https://docs.snyk.io/snyk-cli",
          .NeedsAuth = NotForHelpOrVersion(),
      }},
  };
}

}  // namespace qx::catalog
