#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Vertica() {
  const sdk::EnvTable env = {
      {"VSQL_USER", field::kUsername}, {"VSQL_PASSWORD", field::kPassword}, {"VSQL_HOST", field::kHost},
      {"VSQL_PORT", field::kPort},     {"VSQL_DATABASE", field::kDatabase},
  };
  return {
      .Name = "vertica",
      .Platform = {"Vertica", "https://www.vertica.com"},
      .Credentials = {{
          .Name = credential::kDatabaseCredentials,
          .Fields =
              {
                  Optional(field::kHost, "Vertica host to connect to."),
                  Optional(field::kPort, "Port used to connect to Vertica."),
                  Plain(field::kUsername, "Vertica user to authenticate as."),
                  Secret(field::kPassword, "Password used to authenticate to Vertica."),
                  Plain(field::kDatabase, "Database name to connect to."),
              },
          .DocsURL = "https://docs.vertica.com/latest/en/admin/db-users-and-privileges/db-users/creating-db-user/",
          .Importer = TryEnvVarPair(env),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"vsql"},
          .Name = "Vertica CLI",
          .Uses = Uses(credential::kDatabaseCredentials),
          .DocsURL = "https://docs.vertica.com/latest/en/connecting-to/using-vsql/",
          .NeedsAuth = NotForHelpOrVersion(),
      }},
  };
}

}  // namespace qx::catalog
