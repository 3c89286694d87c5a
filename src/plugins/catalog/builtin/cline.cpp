/*
 * Describes Cline's API key, which is imported from one environment variable and supplied to
 * `cline` through the same one.
 */
#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Cline() {
  const sdk::EnvTable env = {{"CLINE_API_KEY", field::kAPIKey}};
  // No format is declared for the key, so the schema states no length or prefix for it. `cline
  // auth` is excluded from NeedsAuth, as is `cline` with no arguments.
  return {
      .Name = "cline",
      .Platform = {"Cline", "https://cline.bot"},
      .Credentials = {{
          .Name = credential::kAPIKey,
          .Fields = {Secret(field::kAPIKey, "Cline API key used to authenticate to the Cline CLI.")},
          .DocsURL = "https://docs.cline.bot/api/authentication",
          .ManagementURL = "https://app.cline.bot",
          .Importer = TryEnvVarPair(env),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"cline"},
          .Name = "Cline CLI",
          .Uses = Uses(credential::kAPIKey),
          .DocsURL = "https://docs.cline.bot",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs(), NotWhenContainsArgs({"auth"})}),
      }},
  };
}

}  // namespace qx::catalog
