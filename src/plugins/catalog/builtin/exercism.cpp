/*
 * Describes Exercism's credential for a CLI that is configured by a file: the same path and key
 * names are used to import the JSON and to write it back.
 */
#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Exercism() {
  // The file is written at this fixed path, the one it is imported from, because the CLI looks for
  // its settings there.
  const std::string config = "~/.config/exercism/user.json";
  // The table works in both directions. On import the JSON key `token` fills field::kAPIKey, and
  // on provisioning that field is written as `token` again, so a misspelt key would affect both.
  const Keys keys = {{field::kURL, "apibaseurl"}, {field::kAPIKey, "token"}, {field::kDirectory, "workspace"}};
  return {
      .Name = "exercism",
      .Platform = {"Exercism", "https://exercism.org"},
      .Credentials = {{
          .Name = credential::kAPIKey,
          .Fields =
              {
                  Plain(field::kURL, "The URL of the Exercism API."),
                  Secret(field::kAPIKey, "API Key used to authenticate to Exercism.",
                         {.Length = 36, .Classes = kLower | kDigits, .Specific = "-"}),
                  Plain(field::kDirectory, "The path to the workspace directory where the exercises are stored."),
              },
          .DocsURL = "https://exercism.org/docs/using/solving-exercises/working-locally",
          .ManagementURL = "https://exercism.org/settings/api_cli",
          .Importer = TryConfigFile(config, ParseJSON, keys),
          .DefaultProvisioner = TempFile(JSONFile(keys), {.AtFixedPath = config}),
      }},
      .Executables = {{
          .Runs = {"exercism"},
          .Name = "Exercism CLI",
          .Uses = Uses(credential::kAPIKey),
          .DocsURL = "https://exercism.org/docs/using/solving-exercises/working-locally",
          .NeedsAuth = IfAll({
              NotForHelpOrVersion(),
              NotWithoutArgs(),
              NotForAnyCommand({"completion", "upgrade", "workspace", "troubleshoot"}),
          }),
      }},
  };
}

}  // namespace qx::catalog
