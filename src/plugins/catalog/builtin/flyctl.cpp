/*
 * Describes Fly.io's access token and offers it to the same CLI under its two command names,
 * `flyctl` and `fly`.
 */
#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Flyctl() {
  // The variable is FLY_ACCESS_TOKEN, while `~/.fly/config.yml` keeps the value under
  // `access_token`; both fill field::kToken.
  const sdk::EnvTable env = {{"FLY_ACCESS_TOKEN", field::kToken}};
  // The two executable entries repeat the credential and the NeedsAuth rule, so a change to one
  // must be made to the other, or `fly` and `flyctl` will behave differently. The rule excludes
  // help and version requests but, unlike many catalog entries, not a command without arguments.
  return {
      .Name = "flyctl",
      .Platform = {"Fly.io", "https://fly.io"},
      .Credentials = {{
          .Name = credential::kAccessToken,
          .Fields = {Secret(field::kToken, "Token used to authenticate to Fly.io.",
                            {.Length = 43, .Classes = kAlnum | kSymbols})},
          .DocsURL = "https://fly.io/docs/flyctl/auth-login/",
          .ManagementURL = "https://fly.io/user/personal_access_tokens",
          .Importer = TryAll({
              TryEnvVarPair(env),
              TryConfigFile("~/.fly/config.yml", ParseYAML, {{field::kToken, "access_token"}}),
          }),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables =
          {
              {
                  .Runs = {"flyctl"},
                  .Name = "Flyctl",
                  .Uses = Uses(credential::kAccessToken),
                  .DocsURL = "https://fly.io/docs/flyctl/",
                  .NeedsAuth = NotForHelpOrVersion(),
              },
              {
                  .Runs = {"fly"},
                  .Name = "Fly",
                  .Uses = Uses(credential::kAccessToken),
                  .DocsURL = "https://fly.io/docs/flyctl/",
                  .NeedsAuth = NotForHelpOrVersion(),
              },
          },
  };
}

}  // namespace qx::catalog
