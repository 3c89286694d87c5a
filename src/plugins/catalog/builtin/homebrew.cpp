/*
 * Describes the Homebrew CLI, which uses a GitHub token for its calls to the GitHub API, imported
 * from and provisioned through one environment variable.
 */
#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Homebrew() {
  const sdk::EnvTable env = {{"HOMEBREW_GITHUB_API_TOKEN", field::kToken}};
  // The rule names the commands that get the token instead of those that go without, so `brew
  // list` runs without it and a new command must be added here to receive it. The length of 40 is
  // that of a classic GitHub token, "ghp_" included.
  return {
      .Name = "homebrew",
      .Platform = {"Homebrew", "https://brew.sh"},
      .Credentials = {{
          .Name = credential::kPersonalAccessToken,
          .Fields = {Secret(field::kToken, "Token used to authenticate to GitHub with Homebrew.",
                            {.Length = 40, .Classes = kAlnum, .Prefix = "ghp_"})},
          .DocsURL = "https://docs.brew.sh/Manpage#environment",
          .ManagementURL = "https://github.com/settings/tokens/new?scopes=gist,repo,workflow&description=Homebrew",
          .Importer = TryEnvVarPair(env),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"brew"},
          .Name = "Homebrew CLI",
          .Uses = Uses(credential::kPersonalAccessToken),
          .DocsURL = "https://brew.sh",
          .NeedsAuth = IfAll({
              NotForHelpOrVersion(),
              ForAnyCommand(
                  {"search", "bump", "bump-cask-pr", "bump-formula-pr", "update", "upgrade", "install", "reinstall"}),
          }),
      }},
  };
}

}  // namespace qx::catalog
