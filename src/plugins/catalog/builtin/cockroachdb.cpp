/*
 * Describes a CockroachDB connection as one credential of six fields, with host and user required
 * and the rest optional, which the `cockroach` client receives through environment variables.
 */
#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin CockroachDB() {
  // The password goes by PGPASSWORD, the name PostgreSQL clients use, and not by a COCKROACH_ name
  // like its neighbours. Changing it for the sake of symmetry would leave the client without a
  // password.
  const sdk::EnvTable env = {
      {"COCKROACH_HOST", field::kHost},         {"COCKROACH_PORT", field::kPort},
      {"COCKROACH_USER", field::kUser},         {"PGPASSWORD", field::kPassword},
      {"COCKROACH_DATABASE", field::kDatabase}, {"COCKROACH_INSECURE", field::kInsecure},
  };
  // An insecure development cluster may have no password, which is why that field is an
  // OptionalSecret. NeedsAuth is limited to `sql`: `cockroach sql` asks for the credential, while
  // `cockroach start` does not.
  return {
      .Name = "cockroachdb",
      .Platform = {"CockroachDB", "https://www.cockroachlabs.com"},
      .Credentials = {{
          .Name = credential::kDatabaseCredentials,
          .Fields =
              {
                  Plain(field::kHost, "CockroachDB host to connect to."),
                  Optional(field::kPort, "Port used to connect to CockroachDB."),
                  Plain(field::kUser, "CockroachDB user to authenticate as."),
                  OptionalSecret(field::kPassword, "Password used to authenticate to CockroachDB."),
                  Optional(field::kDatabase, "Database name to connect to. Defaults to 'defaultdb'."),
                  Optional(field::kInsecure, "Do not use TLS. Set to '1' only for an insecure development cluster."),
              },
          .DocsURL = "https://www.cockroachlabs.com/docs/stable/connection-parameters",
          .Importer = TryEnvVarPair(env),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"cockroach"},
          .Name = "cockroach",
          .Uses = Uses(credential::kDatabaseCredentials),
          .DocsURL = "https://www.cockroachlabs.com/docs/stable/cockroach-sql",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), ForCommand({"sql"})}),
      }},
  };
}

}  // namespace qx::catalog
