#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Octopus() {
  const sdk::EnvTable env = {
      {"OCTOPUS_API_KEY", field::kAPIKey}, {"OCTOPUS_URL", field::kURL}, {"OCTOPUS_SPACE", field::kSpace}};
  return {
      .Name = "octopus",
      .Platform = {"Octopus Deploy", "https://octopus.com"},
      .Credentials = {{
          .Name = credential::kAPIKey,
          .Fields =
              {
                  Secret(field::kAPIKey, "API Key used to authenticate to Octopus Deploy.",
                         {.Classes = kUpper | kDigits, .Prefix = "API-"}),
                  Optional(field::kURL, "URL of the Octopus Deploy server."),
                  Optional(field::kSpace, "Space to use for the Octopus Deploy CLI."),
              },
          .DocsURL = "https://octopus.com/docs/octopus-rest-api/how-to-create-an-api-key",
          .Importer = TryAll({
              TryEnvVarPair(env),
              TryConfigFile("~/.config/octopus/cli_config.json", ParseJSON,
                            {{field::kAPIKey, "apikey"},
                             {field::kURL, "url", IfEmpty::kOmit},
                             {field::kSpace, "space", IfEmpty::kOmit}}),
          }),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"octopus"},
          .Name = "Octopus CLI",
          .Uses = Uses(credential::kAPIKey),
          .DocsURL = "https://octopus.com/docs/octopus-rest-api/cli",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWhenContainsAny({"login", "logout", "config"})}),
      }},
  };
}

}  // namespace qx::catalog
