#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Tugboat() {
  const sdk::EnvTable env = {{"TUGBOAT_API_TOKEN", field::kToken}};
  return {
      .Name = "tugboat",
      .Platform = {"Tugboat", "https://www.tugboatqa.com"},
      .Credentials = {{
          .Name = credential::kAccessToken,
          .Fields = {Secret(field::kToken, "Token used to authenticate to Tugboat.",
                            {.Length = 32, .Classes = kAlnum})},
          .DocsURL = "https://docs.tugboatqa.com/tugboat-cli/set-an-access-token/",
          .ManagementURL = "https://dashboard.tugboatqa.com/access-tokens",
          .Importer =
              TryAll({TryEnvVarPair(env), TryConfigFile("~/.tugboat.yml", ParseYAML, {{field::kToken, "token"}})}),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"tugboat"},
          .Name = "Tugboat CLI",
          .Uses = Uses(credential::kAccessToken),
          .DocsURL = "https://docs.tugboatqa.com/tugboat-cli/",
          .NeedsAuth = NotForHelpOrVersion(),
      }},
  };
}

}  // namespace qx::catalog
