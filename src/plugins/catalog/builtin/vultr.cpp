#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Vultr() {
  const sdk::EnvTable env = {{"VULTR_API_KEY", field::kAPIKey}};
  return {
      .Name = "vultr",
      .Platform = {"Vultr", "https://www.vultr.com"},
      .Credentials = {{
          .Name = credential::kAPIKey,
          .Fields = {Secret(field::kAPIKey, "API Key used to authenticate to Vultr.",
                            {.Length = 36, .Classes = kUpper | kDigits})},
          .DocsURL = "https://www.vultr.com/api/#section/Authentication",
          .ManagementURL = "https://my.vultr.com/settings/#settingsapi",
          .Importer = TryAll({
              TryEnvVarPair(env),
              TryConfigFile("~/.vultr-cli.yaml", ParseYAML, {{field::kAPIKey, "api-key"}}),
          }),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"vultr-cli"},
          .Name = "Vultr CLI",
          .Uses = Uses(credential::kAPIKey),
          .DocsURL = "https://github.com/vultr/vultr-cli",
          .NeedsAuth = IfAll({NotWhenContainsArgs({"--config"}), NotForHelpOrVersion(), NotWithoutArgs()}),
      }},
  };
}

}  // namespace qx::catalog
