/*
 * Describes Civo's API key, imported from a variable or from the named keys in the CLI's JSON
 * file, and provisioned through that same variable.
 */
#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Civo() {
  // The variable says token, but the value is stored as field::kAPIKey. The schema field and the
  // file importer use that constant too, so all three must change together.
  const sdk::EnvTable env = {{"CIVO_TOKEN", field::kAPIKey}};
  // In `~/.civo.json` the keys sit under `apikeys`, where TryProfiles is told to look. `civo
  // apikey save` is left out of NeedsAuth, as it stores a key instead of using one.
  return {
      .Name = "civo",
      .Platform = {"Civo", "https://www.civo.com"},
      .Credentials = {{
          .Name = credential::kAPIKey,
          .Fields = {Secret(field::kAPIKey, "API Key used to authenticate to Civo.",
                            {.Length = 50, .Classes = kAlnum})},
          .DocsURL = "https://www.civo.com/docs/account/api-keys",
          .ManagementURL = "https://dashboard.civo.com/security",
          .Importer = TryAll({
              TryEnvVarPair(env),
              TryProfiles("~/.civo.json", ParseJSON, {.In = "apikeys", .WholeNames = true},
                          {{field::kAPIKey, "", IfEmpty::kKeep}}),
          }),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"civo"},
          .Name = "Civo CLI",
          .Uses = Uses(credential::kAPIKey),
          .DocsURL = "https://www.civo.com/docs/overview/civo-cli",
          .NeedsAuth = IfAll({
              NotForHelpOrVersion(),
              NotWithoutArgs(),
              NotForExactArgs({"config"}),
              NotWhenContainsArgs({"apikey", "save"}),
          }),
      }},
  };
}

}  // namespace qx::catalog
