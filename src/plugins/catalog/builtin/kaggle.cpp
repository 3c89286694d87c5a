/*
 * Describes the Kaggle CLI, whose token and username are imported from the environment or from
 * kaggle.json and provisioned as two environment variables.
 */
#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Kaggle() {
  // The token field goes by KAGGLE_KEY in the environment and by "key" in the JSON file, so both
  // names must lead to the same field.
  const sdk::EnvTable env = {{"KAGGLE_KEY", field::kToken}, {"KAGGLE_USERNAME", field::kUsername}};
  // The username is a required field and not just a label, since Kaggle's API takes it together
  // with the key.
  return {
      .Name = "kaggle",
      .Platform = {"Kaggle", "https://www.kaggle.com"},
      .Credentials = {{
          .Name = credential::kAPIToken,
          .Fields =
              {
                  Secret(field::kToken, "API Token used to authenticate to Kaggle.",
                         {.Length = 32, .Classes = kLower | kDigits}),
                  Plain(field::kUsername, "Username to authenticate to Kaggle.", {.Classes = kLower | kDigits}),
              },
          .DocsURL = "https://www.kaggle.com/docs/api",
          .ManagementURL = "https://www.kaggle.com/settings/account",
          .Importer = TryAll({
              TryEnvVarPair(env),
              TryConfigFile("~/.kaggle/kaggle.json", ParseJSON,
                            {{field::kToken, "key"}, {field::kUsername, "username", IfEmpty::kKeep}}, "username"),
          }),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"kaggle"},
          .Name = "Kaggle CLI",
          .Uses = Uses(credential::kAPIToken),
          .DocsURL = "https://github.com/Kaggle/kaggle-api",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs()}),
      }},
  };
}

}  // namespace qx::catalog
