/*
 * Describes the token for GitHub Copilot's CLI, imported from and provisioned to a single
 * environment variable.
 */
#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Copilot() {
  // The variable is specific to Copilot, so a token in the general GITHUB_TOKEN isn't picked up by
  // this table.
  const sdk::EnvTable env = {{"COPILOT_GITHUB_TOKEN", field::kToken}};
  // Two kinds of exclusion are used in NeedsAuth: `login` has to be the exact arguments, while
  // `completion` is looked for among them. Signing in and printing shell completions must work
  // before a token exists.
  return {
      .Name = "copilot",
      .Platform = {"GitHub Copilot", "https://github.com/features/copilot/cli"},
      .Credentials = {{
          .Name = credential::kAuthToken,
          .Fields = {Secret(field::kToken, "Token used to authenticate to GitHub Copilot.")},
          .DocsURL =
              "https://docs.github.com/en/copilot/how-tos/copilot-cli/set-up-copilot-cli/authenticate-copilot-cli",
          .ManagementURL = "https://github.com/settings/personal-access-tokens/new",
          .Importer = TryEnvVarPair(env),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"copilot"},
          .Name = "GitHub Copilot CLI",
          .Uses = Uses(credential::kAuthToken),
          .DocsURL = "https://docs.github.com/en/copilot/reference/cli-command-reference",
          .NeedsAuth = IfAll({
              NotForHelpOrVersion(),
              NotWithoutArgs(),
              NotForExactArgs({"login"}),
              NotWhenContainsArgs({"completion"}),
          }),
      }},
  };
}

}  // namespace qx::catalog
