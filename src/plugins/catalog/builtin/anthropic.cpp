#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Anthropic() {
  const sdk::EnvTable env = {{"ANTHROPIC_API_KEY", field::kAPIKey}};
  return {
      .Name = "anthropic",
      .Platform = {"Anthropic", "https://www.anthropic.com"},
      .Credentials = {{
          .Name = credential::kAPIKey,
          .Fields = {Secret(field::kAPIKey, "API Key used to authenticate to the Anthropic API.",
                            {.Classes = kAlnum | kSymbols, .Prefix = "sk-ant-"})},
          .DocsURL = "https://docs.anthropic.com",
          .ManagementURL = "https://console.anthropic.com/settings/keys",
          .Importer = TryEnvVarPair(env),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"claude"},
          .Name = "Claude Code",
          .Uses = Uses(credential::kAPIKey),
          .DocsURL = "https://docs.anthropic.com/en/docs/claude-code/overview",
          .NeedsAuth = NotForHelpOrVersion(),
      }},
  };
}

}  // namespace qx::catalog
