/*
 * Builds the catalog entry for the FOSSA CLI: one 32-character API key that is imported from, and
 * handed to the tool through, the same environment variable.
 */
#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin FOSSA() {
  // The importer and the provisioner share this table, so renaming the variable here changes both
  // directions at once.
  const sdk::EnvTable env = {{"FOSSA_API_KEY", field::kAPIKey}};
  // IfAll joins the two exemptions, so help, version and bare runs go ahead without the key.
  return {
      .Name = "fossa",
      .Platform = {"FOSSA", "https://fossa.com"},
      .Credentials = {{
          .Name = credential::kAPIKey,
          .Fields = {Secret(field::kAPIKey, "API Key used to authenticate to FOSSA.",
                            {.Length = 32, .Classes = kLower | kDigits})},
          .DocsURL = "https://docs.fossa.com/docs/api-reference#api-tokens",
          .ManagementURL = "https://app.fossa.com/account/settings/integrations/api_tokens",
          .Importer = TryEnvVarPair(env),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"fossa"},
          .Name = "FOSSA CLI",
          .Uses = Uses(credential::kAPIKey),
          .DocsURL = "https://github.com/fossas/fossa-cli",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs()}),
      }},
  };
}

}  // namespace qx::catalog
