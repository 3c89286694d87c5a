/*
 * Describes the Laravel Forge CLI, whose API token is imported from the environment or from the
 * CLI's JSON file and provisioned through the environment.
 */
#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin LaravelForge() {
  const sdk::EnvTable env = {{"FORGE_API_TOKEN", field::kToken}};
  // The sole-argument rule covers `forge login`, `forge logout` and `forge list`, which work
  // without a token. It sits beside the help and bare-run rules in IfAll, so one failing rule is
  // enough to skip authentication.
  return {
      .Name = "laravelforge",
      .Platform = {"Laravel Forge", "https://forge.laravel.com"},
      .Credentials = {{
          .Name = credential::kAPIToken,
          .Fields = {Secret(field::kToken, "API Token used to authenticate to Laravel Forge.",
                            {.Length = 987, .Classes = kAlnum})},
          .DocsURL = "https://forge.laravel.com/api-documentation",
          .ManagementURL = "https://forge.laravel.com/user-profile/api",
          .Importer = TryAll({
              TryEnvVarPair(env),
              TryConfigFile("~/.laravel-forge/config.json", ParseJSON, {{field::kToken, "token"}}),
          }),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"forge"},
          .Name = "Laravel Forge CLI",
          .Uses = Uses(credential::kAPIToken),
          .DocsURL = "https://forge.laravel.com/docs/cli",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs(), NotForSoleArg({"login", "logout", "list"})}),
      }},
  };
}

}  // namespace qx::catalog
