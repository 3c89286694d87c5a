#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Snowflake() {
  const sdk::EnvTable env = {
      {"SNOWSQL_ACCOUNT", field::kAccount}, {"SNOWSQL_USER", field::kUsername}, {"SNOWSQL_PWD", field::kPassword}};
  const Keys keys = {{field::kAccount, "connections/accountname"},
                     {field::kUsername, "connections/username"},
                     {field::kPassword, "connections/password"}};
  return {
      .Name = "snowflake",
      .Platform = {"Snowflake", "https://www.snowflake.com"},
      .Credentials = {{
          .Name = credential::kLoginDetails,
          .Fields =
              {
                  Plain(field::kAccount, "Snowflake account name.", {.Classes = kAlnum | kSymbols}),
                  Plain(field::kUsername, "Snowflake username.", {.Classes = kAlnum | kSymbols}),
                  Secret(field::kPassword, "Password used to authenticate to Snowflake account.",
                         {.Classes = kAlnum | kSymbols}),
              },
          .DocsURL = "https://docs.snowflake.com/en/user-guide/admin-user-management#creating-users",
          .Importer = TryAll({TryEnvVarPair(env), TryConfigFile("~/.snowsql/config", ParseINI, keys)}),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"snowsql"},
          .Name = "Snowflake CLI",
          .Uses = Uses(credential::kLoginDetails),
          .DocsURL = "https://docs.snowflake.com/en/user-guide/snowsql",
          .NeedsAuth = IfAll({
              NotForHelpOrVersion(),
              NotWhenContainsAny(
                  {"-a", "--accountname", "-u", "--username", "--authenticator", "--config", "-P", "--prompt"}),
          }),
      }},
  };
}

}  // namespace qx::catalog
