/*
 * Describes CircleCI's personal API token, looked up in the environment and in the CLI's YAML
 * settings, and passed on to `circleci` as a variable.
 */
#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin CircleCI() {
  // This name is both read at import and set for the CLI, while the settings file calls the same
  // value `token`; both map to field::kToken.
  const sdk::EnvTable env = {{"CIRCLECI_CLI_TOKEN", field::kToken}};
  // The last NeedsAuth condition is about the exact arguments: `circleci config` alone needs no
  // token, but `circleci config validate` isn't excluded by it.
  return {
      .Name = "circleci",
      .Platform = {"CircleCI", "https://circleci.com"},
      .Credentials = {{
          .Name = credential::kPersonalAPIToken,
          .Fields = {Secret(field::kToken, "Token used to authenticate to CircleCI.",
                            {.Length = 40, .Classes = kLower | kDigits})},
          .DocsURL = "https://circleci.com/docs/managing-api-tokens/",
          .ManagementURL = "https://app.circleci.com/settings/user/tokens",
          .Importer = TryAll({
              TryEnvVarPair(env),
              TryConfigFile("~/.circleci/cli.yml", ParseYAML, {{field::kToken, "token"}}),
          }),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"circleci"},
          .Name = "CircleCI CLI",
          .Uses = Uses(credential::kPersonalAPIToken),
          .DocsURL = "https://circleci.com/docs/local-cli/",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs(), NotForExactArgs({"config"})}),
      }},
  };
}

}  // namespace qx::catalog
