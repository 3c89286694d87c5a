/*
 * Describes the InfluxDB CLI, whose host, organization and token are imported from and provisioned
 * through three environment variables.
 */
#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin InfluxDB() {
  // The host and organization travel with the token because the token is of use just on the server
  // that issued it.
  const sdk::EnvTable env = {
      {"INFLUX_HOST", field::kHost}, {"INFLUX_ORG", field::kOrganization}, {"INFLUX_TOKEN", field::kAccessToken}};
  // Commands with "config" manage the CLI's own stored connections, so they run without the
  // credential, as do help, version and bare runs.
  return {
      .Name = "influxdb",
      .Platform = {"InfluxDB", "https://www.influxdata.com"},
      .Credentials = {{
          .Name = credential::kDatabaseCredentials,
          .Fields =
              {
                  Plain(field::kHost, "InfluxDB host name"),
                  Plain(field::kOrganization, "InfluxDB Organization name"),
                  Secret(field::kAccessToken, "InfluxDB Token value"),
              },
          .DocsURL = "https://docs.influxdata.com/influxdb/v2/reference/cli/influx/config/",
          .Importer = TryEnvVarPair(env),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"influx"},
          .Name = "InfluxDB CLI",
          .Uses = Uses(credential::kDatabaseCredentials),
          .DocsURL = "https://docs.influxdata.com/influxdb/v2/tools/influx-cli/",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs(), NotWhenContainsArgs({"config"})}),
      }},
  };
}

}  // namespace qx::catalog
