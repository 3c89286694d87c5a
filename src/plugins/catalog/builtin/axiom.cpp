/*
 * Describes Axiom to the catalog as one credential and one executable, with a single table of
 * variable names serving both to import the credential from the environment and to hand it to the
 * CLI.
 */
#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Axiom() {
  // The importer and the provisioner share this table, so renaming a variable here changes what is
  // read and what is set together. Its field constants must match those under Fields below.
  const sdk::EnvTable env = {
      {"AXIOM_TOKEN", field::kToken},
      {"AXIOM_ORG_ID", field::kOrganization},
      {"AXIOM_DEPLOYMENT", field::kDeployment},
  };
  // NeedsAuth joins two conditions, and both must hold: a bare `axiom` fails the second, so no
  // credential is asked for.
  return {
      .Name = "axiom",
      .Platform = {"Axiom", "https://axiom.co"},
      .Credentials = {{
          .Name = credential::kPersonalAccessToken,
          .Fields =
              {
                  Secret(field::kToken, "Token used to authenticate to Axiom.",
                         {.Length = 41, .Classes = kLower | kDigits}),
                  Plain(field::kOrganization,
                        "The organization ID of the organization the access token is valid for. Only valid for Axiom "
                        "Cloud.",
                        {.Classes = kLower | kDigits, .Specific = "-"}),
                  Optional(field::kDeployment, "Deployment to use.", {.Classes = kLower | kDigits}),
              },
          .DocsURL = "https://axiom.co/docs/restapi/token#creating-personal-token",
          .ManagementURL = "https://app.axiom.co/settings/profile",
          .Importer = TryEnvVarPair(env),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"axiom"},
          .Name = "Axiom CLI",
          .Uses = Uses(credential::kPersonalAccessToken),
          .DocsURL = "https://axiom.co/docs/reference/cli",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs()}),
      }},
  };
}

}  // namespace qx::catalog
