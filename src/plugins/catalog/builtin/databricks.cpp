/*
 * Describes Databricks access as a workspace host plus a personal token, found in the environment
 * or in the CLI's configuration file and provisioned as two variables.
 */
#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Databricks() {
  // The token is issued by one workspace, so host and token have to stay together in the
  // credential; paired with another host it would be refused.
  const sdk::EnvTable env = {{"DATABRICKS_HOST", field::kHost}, {"DATABRICKS_TOKEN", field::kToken}};
  return {
      .Name = "databricks",
      .Platform = {"Databricks", "https://www.databricks.com"},
      .Credentials = {{
          .Name = credential::kPersonalAccessToken,
          .Fields =
              {
                  Plain(field::kHost, "The host URL of your Databricks instance. Should start with https://",
                        {.Classes = kAlnum | kSymbols, .Prefix = "https://"}),
                  Secret(field::kToken, "Personal access token used to authenticate to Databricks.",
                         {.Length = 38, .Classes = kLower | kDigits, .Specific = "-", .Prefix = "dapi"}),
              },
          .DocsURL = "https://docs.databricks.com/dev-tools/auth/",
          .Importer = TryAll({
              TryEnvVarPair(env),
              TryProfiles("~/.databrickscfg", ParseINI, {}, {{field::kHost, "host"}, {field::kToken, "token"}}),
          }),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"databricks"},
          .Name = "Databricks CLI",
          .Uses = Uses(credential::kPersonalAccessToken),
          .DocsURL = "https://docs.databricks.com/dev-tools/cli/",
          .NeedsAuth = NotForHelpOrVersion(),
      }},
  };
}

}  // namespace qx::catalog
