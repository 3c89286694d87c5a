/*
 * Describes Cursor's API key and the CLI that uses it, whose binary is called `agent` although the
 * plugin is named `cursor`.
 */
#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Cursor() {
  // One variable serves import and provisioning alike.
  const sdk::EnvTable env = {{"CURSOR_API_KEY", field::kAPIKey}};
  // `agent login` needs no key, as `login` is then the sole argument. A command line with
  // `--api-key` is excluded as well, because the user has already supplied a key there.
  return {
      .Name = "cursor",
      .Platform = {"Cursor", "https://cursor.com"},
      .Credentials = {{
          .Name = credential::kAPIKey,
          .Fields = {Secret(field::kAPIKey, "API Key used to authenticate to Cursor CLI.",
                            {.Classes = kAlnum, .Prefix = "crsr_"})},
          .DocsURL = "https://cursor.com/docs/cli/reference/authentication",
          .ManagementURL = "https://cursor.com/dashboard",
          .Importer = TryEnvVarPair(env),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"agent"},
          .Name = "Cursor CLI",
          .Uses = Uses(credential::kAPIKey),
          .DocsURL = "https://cursor.com/docs/cli/overview",
          .NeedsAuth = IfAll({
              NotForHelpOrVersion(),
              NotWithoutArgs(),
              NotForSoleArg({"login", "logout", "status"}),
              NotWhenContainsArgs({"--api-key"}),
          }),
      }},
  };
}

}  // namespace qx::catalog
