#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin UpCloud() {
  const sdk::EnvTable env = {{"UPCLOUD_USERNAME", field::kUsername}, {"UPCLOUD_PASSWORD", field::kPassword}};
  return {
      .Name = "upcloud",
      .Platform = {"UpCloud", "https://upcloud.com"},
      .Credentials = {{
          .Name = credential::kUserLogin,
          .Fields =
              {
                  Plain(field::kUsername, "Username.", {.Length = 20, .Classes = kUpper | kDigits}),
                  Secret(field::kPassword, "Password.", {.Length = 36, .Classes = kLower | kDigits}),
              },
          .DocsURL = "https://upcloudltd.github.io/upcloud-cli/",
          .ManagementURL = "https://hub.upcloud.com/people/accounts",
          .Importer = TryEnvVarPair(env),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"upctl"},
          .Name = "UpCloud CLI",
          .Uses = Uses(credential::kUserLogin),
          .DocsURL = "https://upcloudltd.github.io/upcloud-cli/",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs(), NotWhenContainsArgs({"completion"})}),
      }},
  };
}

}  // namespace qx::catalog
