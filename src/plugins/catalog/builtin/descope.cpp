/*
 * Describes Descope's management key together with the project it applies to, moved from the
 * environment to the `descope` CLI through one table.
 */
#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Descope() {
  // The project ID is needed to address the right project but isn't confidential, so it is
  // declared Plain below, unlike the key.
  const sdk::EnvTable env = {{"DESCOPE_PROJECT_ID", field::kProjectID},
                             {"DESCOPE_MANAGEMENT_KEY", field::kManagementKey}};
  // kManagementKey appears in two namespaces: credential:: names the credential as a whole,
  // field:: the one secret inside it. Uses takes the first, the variable table the second.
  return {
      .Name = "descope",
      .Platform = {"Descope", "https://www.descope.com"},
      .Credentials = {{
          .Name = credential::kManagementKey,
          .Fields =
              {
                  Plain(field::kProjectID, "Project ID for the current Descope Project.", {.Classes = kAlnum}),
                  Secret(field::kManagementKey, "Management Key used to authenticate to Descope.", {.Classes = kAlnum}),
              },
          .DocsURL = "https://docs.descope.com/cli/descope",
          .ManagementURL = "https://app.descope.com/settings/company/managementkeys",
          .Importer = TryEnvVarPair(env),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"descope"},
          .Name = "Descope CLI",
          .Uses = Uses(credential::kManagementKey),
          .DocsURL = "https://docs.descope.com/cli/descope",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs()}),
      }},
  };
}

}  // namespace qx::catalog
