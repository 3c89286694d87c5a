#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Scaleway() {
  const sdk::EnvTable env = {
      {"SCW_ACCESS_KEY", field::kAccessKeyID},       {"SCW_SECRET_KEY", field::kSecretAccessKey},
      {"SCW_DEFAULT_REGION", field::kDefaultRegion}, {"SCW_DEFAULT_ZONE", field::kDefaultZone},
      {"SCW_DEFAULT_PROJECT_ID", field::kProjectID}, {"SCW_DEFAULT_ORGANIZATION_ID", field::kOrgID},
  };
  const Keys keys = {
      {field::kAccessKeyID, "access_key"},
      {field::kSecretAccessKey, "secret_key"},
      {field::kDefaultRegion, "default_region", IfEmpty::kKeep},
      {field::kDefaultZone, "default_zone", IfEmpty::kKeep},
      {field::kProjectID, "default_project_id", IfEmpty::kKeep},
      {field::kOrgID, "default_organization_id", IfEmpty::kKeep},
  };
  return {
      .Name = "scaleway",
      .Platform = {"Scaleway", "https://www.scaleway.com"},
      .Credentials = {{
          .Name = credential::kAccessKey,
          .Fields =
              {
                  Plain(field::kAccessKeyID, "Access key ID", {.Length = 20, .Classes = kUpper | kDigits}),
                  Secret(field::kSecretAccessKey, "Secret key.", {.Length = 36, .Classes = kLower | kDigits}),
                  Optional(field::kDefaultRegion, "Default region.", {.Classes = kAlnum}),
                  Optional(field::kDefaultZone, "Default zone.", {.Classes = kAlnum}),
                  Optional(field::kProjectID, "Project ID.", {.Classes = kAlnum}),
                  Optional(field::kOrgID, "Organization ID.", {.Classes = kAlnum}),
              },
          .DocsURL = "https://www.scaleway.com/en/docs/iam/how-to/create-api-keys/",
          .ManagementURL = "https://console.scaleway.com/iam/api-keys",
          .Importer = TryAll({TryEnvVarPair(env), TryConfigFile("~/.config/scw/config.yaml", ParseYAML, keys)}),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"scw"},
          .Name = "Scaleway CLI",
          .Uses = Uses(credential::kAccessKey),
          .DocsURL = "https://www.scaleway.com/en/cli/",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs()}),
      }},
  };
}

}  // namespace qx::catalog
