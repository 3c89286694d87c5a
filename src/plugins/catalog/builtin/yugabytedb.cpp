#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin YugabyteDB() {
  const sdk::EnvTable env = {
      {"PGHOST", field::kHost},         {"PGPORT", field::kPort},         {"PGUSER", field::kUsername},
      {"PGPASSWORD", field::kPassword}, {"PGDATABASE", field::kDatabase},
  };
  return {
      .Name = "yugabytedb",
      .Platform = {"YugabyteDB", "https://www.yugabyte.com"},
      .Credentials = {{
          .Name = credential::kDatabaseCredentials,
          .Fields =
              {
                  Plain(field::kHost, "Yugabyte host to connect to."),
                  Optional(field::kPort, "Port used to connect to Yugabyte."),
                  Plain(field::kUsername, "Yugabyte user to get authenticate."),
                  Secret(field::kPassword, "Password used to authenticate to Yugabyte."),
                  Optional(field::kDatabase, "Database name to connect to Yugabyte."),
              },
          .DocsURL = "https://docs.yugabyte.com/stable/api/ysqlsh/#connect-to-a-database",
          .ManagementURL = "https://cloud.yugabyte.com/clusters",
          .Importer = TryEnvVarPair(env),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"ysqlsh"},
          .Name = "YugabyteDB SQL Shell",
          .Uses = Uses(credential::kDatabaseCredentials),
          .DocsURL = "https://docs.yugabyte.com/stable/api/ysqlsh/",
          .NeedsAuth = NotForHelpOrVersion(),
      }},
  };
}

}  // namespace qx::catalog
