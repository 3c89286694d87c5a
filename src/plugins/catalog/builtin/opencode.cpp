#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin OpenCode() {
  const sdk::EnvTable env = {{"OPENCODE_API_KEY", field::kAPIKey}};
  return {
      .Name = "opencode",
      .Platform = {"OpenCode", "https://opencode.ai"},
      .Credentials = {{
          .Name = credential::kAPIKey,
          .Fields = {Secret(field::kAPIKey,
                            "OpenCode Zen API key, from https://opencode.ai/auth, used to authenticate to OpenCode. "
                            "`OPENCODE_API_KEY` covers only the OpenCode Zen gateway, not bring-your-own-key (BYOK) "
                            "keys such as `ANTHROPIC_API_KEY`.")},
          .DocsURL = "https://opencode.ai/docs/providers/",
          .ManagementURL = "https://opencode.ai/auth",
          .Importer = TryEnvVarPair(env),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"opencode"},
          .Name = "OpenCode CLI",
          .Uses = Uses(credential::kAPIKey),
          .DocsURL = "https://opencode.ai/docs/",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs(), NotWhenContainsArgs({"auth"})}),
      }},
  };
}

}  // namespace qx::catalog
