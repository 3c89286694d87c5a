/*
 * Describes the Junie CLI to the catalog: one API key, with the same environment variable as its
 * source and its destination.
 */
#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Junie() {
  const sdk::EnvTable env = {{"JUNIE_API_KEY", field::kAPIKey}};
  // The key is declared without a length, character set or prefix, so the entry states no expected
  // shape for it. Bare, help and version runs are exempt from needing it.
  return {
      .Name = "junie",
      .Platform = {"JetBrains Junie", "https://junie.jetbrains.com"},
      .Credentials = {{
          .Name = credential::kAPIKey,
          .Fields = {Secret(field::kAPIKey, "Junie API key used to authenticate to JetBrains Junie CLI.")},
          .DocsURL = "https://junie.jetbrains.com/docs/environment-variables.html",
          .ManagementURL = "https://junie.jetbrains.com/cli",
          .Importer = TryEnvVarPair(env),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"junie"},
          .Name = "JetBrains Junie CLI",
          .Uses = Uses(credential::kAPIKey),
          .DocsURL = "https://junie.jetbrains.com/docs/junie-cli-usage.html",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs()}),
      }},
  };
}

}  // namespace qx::catalog
