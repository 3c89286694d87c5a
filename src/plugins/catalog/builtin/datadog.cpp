/*
 * Describes Datadog's API key and application key as one credential for the `dog` command, filled
 * from the environment or from its settings file.
 */
#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Datadog() {
  // The names differ by source: DATADOG_APP_KEY in the environment is `appkey` in `~/.dogrc`, and
  // both lead to field::kAppKey.
  const sdk::EnvTable env = {{"DATADOG_API_KEY", field::kAPIKey}, {"DATADOG_APP_KEY", field::kAppKey}};
  // The two secrets differ in declared length, 32 for the API key and 40 for the application key,
  // so swapping them breaks the declared format. The file importer names keys but no section.
  return {
      .Name = "datadog",
      .Platform = {"Datadog", "https://www.datadoghq.com"},
      .Credentials = {{
          .Name = credential::kAPIKey,
          .Fields =
              {
                  Secret(field::kAPIKey, "API Key used to authenticate to Datadog.",
                         {.Length = 32, .Classes = kLower | kDigits}),
                  Secret(field::kAppKey, "Application key used for this API key.",
                         {.Length = 40, .Classes = kLower | kDigits}),
              },
          .DocsURL = "https://docs.datadoghq.com/account_management/api-app-keys/",
          .ManagementURL = "https://app.datadoghq.com/organization-settings/api-keys",
          .Importer = TryAll({
              TryEnvVarPair(env),
              TryMergedSections("~/.dogrc", ParseINI, {{field::kAPIKey, "apikey"}, {field::kAppKey, "appkey"}}),
          }),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"dog"},
          .Name = "Dogshell",
          .Uses = Uses(credential::kAPIKey),
          .DocsURL = "https://docs.datadoghq.com/developers/guide/dogshell/",
          .NeedsAuth = NotForHelpOrVersion(),
      }},
  };
}

}  // namespace qx::catalog
