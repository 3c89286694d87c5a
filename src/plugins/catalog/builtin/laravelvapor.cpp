/*
 * Describes the Laravel Vapor CLI, whose API token comes from the environment or from the CLI's
 * JSON file and reaches the tool as an environment variable.
 */
#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin LaravelVapor() {
  const sdk::EnvTable env = {{"VAPOR_API_TOKEN", field::kToken}};
  // The token has no declared length or character set. The sole-argument exemption covers "login"
  // and "list" but not "logout", so that command is still treated as needing the token.
  return {
      .Name = "laravelvapor",
      .Platform = {"Laravel Vapor", "https://vapor.laravel.com"},
      .Credentials = {{
          .Name = credential::kAPIToken,
          .Fields = {Secret(field::kToken, "API Token used to authenticate to Laravel Vapor.")},
          .DocsURL = "https://docs.vapor.build/introduction",
          .ManagementURL = "https://vapor.laravel.com/app/account/api-tokens",
          .Importer = TryAll({
              TryEnvVarPair(env),
              TryConfigFile("~/.laravel-vapor/config.json", ParseJSON, {{field::kToken, "token"}}),
          }),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"vapor"},
          .Name = "Laravel Vapor CLI",
          .Uses = Uses(credential::kAPIToken),
          .DocsURL = "https://docs.vapor.build/introduction#installing-the-vapor-cli",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs(), NotForSoleArg({"login", "list"})}),
      }},
  };
}

}  // namespace qx::catalog
