#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin PostgreSQL() {
  const sdk::EnvTable env = {
      {"PGHOST", field::kHost},         {"PGPORT", field::kPort},         {"PGUSER", field::kUser},
      {"PGPASSWORD", field::kPassword}, {"PGDATABASE", field::kDatabase},
  };
  return {
      .Name = "postgresql",
      .Platform = {"PostgreSQL", "https://www.postgresql.org"},
      .Credentials = {{
          .Name = credential::kDatabaseCredentials,
          .Fields =
              {
                  Plain(field::kHost, "Postgres host to connect to."),
                  Optional(field::kPort, "Port used to connect to Postgres."),
                  Plain(field::kUser, "Postgres user to authenticate as."),
                  Secret(field::kPassword, "Password used to authenticate to Postgres."),
                  Optional(field::kDatabase,
                           "Database name to connect to. Defaults to the name of the authenticated user."),
              },
          .DocsURL = "https://www.postgresql.org/docs/current/libpq-connect.html#LIBPQ-PARAMKEYWORDS",
          .Importer = TryEnvVarPair(env),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables =
          {
              {
                  .Runs = {"psql"},
                  .Name = "psql",
                  .Uses = Uses(credential::kDatabaseCredentials),
                  .DocsURL = "https://www.postgresql.org/docs/current/app-psql.html",
                  .NeedsAuth = NotForHelpOrVersion(),
              },
              {
                  .Runs = {"pg_dump"},
                  .Name = "pg_dump",
                  .Uses = Uses(credential::kDatabaseCredentials),
                  .DocsURL = "https://www.postgresql.org/docs/current/app-pgdump.html",
                  .NeedsAuth = NotForHelpOrVersion(),
              },
              {
                  .Runs = {"pg_restore"},
                  .Name = "pg_restore",
                  .Uses = Uses(credential::kDatabaseCredentials),
                  .DocsURL = "https://www.postgresql.org/docs/current/app-pgrestore.html",
                  .NeedsAuth = NotForHelpOrVersion(),
              },
              {
                  .Runs = {"pgcli"},
                  .Name = "pgcli",
                  .Uses = Uses(credential::kDatabaseCredentials),
                  .DocsURL = "https://www.pgcli.com/docs",
                  .NeedsAuth = NotForHelpOrVersion(),
              },
          },
  };
}

}  // namespace qx::catalog
