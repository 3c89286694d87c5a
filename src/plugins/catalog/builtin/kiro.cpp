/*
 * Describes the Kiro CLI to the catalog, with one "ksk_" API key that enters and leaves through a
 * single environment variable.
 */
#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Kiro() {
  const sdk::EnvTable env = {{"KIRO_API_KEY", field::kAPIKey}};
  // Either "login" or "logout" on the command line is enough to skip the key, as those commands
  // deal with the CLI's own session.
  return {
      .Name = "kiro",
      .Platform = {"Kiro", "https://kiro.dev"},
      .Credentials = {{
          .Name = credential::kAPIKey,
          .Fields = {Secret(field::kAPIKey, "API Key used to authenticate to Kiro.",
                            {.Classes = kAlnum, .Prefix = "ksk_"})},
          .DocsURL = "https://kiro.dev/docs/cli/authentication/",
          .ManagementURL = "https://app.kiro.dev",
          .Importer = TryEnvVarPair(env),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"kiro-cli"},
          .Name = "Kiro CLI",
          .Uses = Uses(credential::kAPIKey),
          .DocsURL = "https://kiro.dev/docs/cli/",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs(), NotWhenContainsAny({"login", "logout"})}),
      }},
  };
}

}  // namespace qx::catalog
