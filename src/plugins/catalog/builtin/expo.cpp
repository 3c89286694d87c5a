/*
 * Describes Expo's access token and the two command-line tools, `expo` and `eas`, that share it
 * through one environment variable.
 */
#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Expo() {
  // Both executables refer to the same credential, so a change to this name affects `expo` and
  // `eas` alike.
  const sdk::EnvTable env = {{"EXPO_TOKEN", field::kToken}};
  // The two NeedsAuth rules are close but separate: `login` and `logout` are excluded for both
  // tools, `register` for `expo` alone. A new exclusion has to be added to the right entry, or to
  // both.
  return {
      .Name = "expo",
      .Platform = {"Expo", "https://expo.dev"},
      .Credentials = {{
          .Name = credential::kAccessToken,
          .Fields = {Secret(field::kToken, "Access token used to authenticate to Expo.")},
          .DocsURL = "https://docs.expo.dev/accounts/programmatic-access/",
          .ManagementURL = "https://expo.dev/accounts/[account]/settings/access-tokens",
          .Importer = TryEnvVarPair(env),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables =
          {
              {
                  .Runs = {"expo"},
                  .Name = "Expo CLI",
                  .Uses = Uses(credential::kAccessToken),
                  .DocsURL = "https://docs.expo.dev/more/expo-cli/",
                  .NeedsAuth = IfAll({
                      NotForHelpOrVersion(),
                      NotWithoutArgs(),
                      NotWhenContainsAny({"login", "logout", "register"}),
                  }),
              },
              {
                  .Runs = {"eas"},
                  .Name = "EAS CLI",
                  .Uses = Uses(credential::kAccessToken),
                  .DocsURL = "https://docs.expo.dev/build/setup/",
                  .NeedsAuth =
                      IfAll({NotForHelpOrVersion(), NotWithoutArgs(), NotWhenContainsAny({"login", "logout"})}),
              },
          },
  };
}

}  // namespace qx::catalog
