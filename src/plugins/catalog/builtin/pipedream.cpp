#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Pipedream() {
  const std::string config = "~/.config/pipedream/config";
  const Keys keys = {{field::kAPIKey, "api_key"}, {field::kOrgID, "org_id", IfEmpty::kOmit}};
  return {
      .Name = "pipedream",
      .Platform = {"Pipedream", "https://pipedream.com"},
      .Credentials = {{
          .Name = credential::kAPIKey,
          .Fields =
              {
                  Secret(field::kAPIKey, "API Key used to authenticate to Pipedream.",
                         {.Length = 32, .Classes = kLower | kDigits}),
                  Optional(field::kOrgID, "OrgId for the Pipedream organization.",
                           {.Length = 9, .Classes = kAlnum | kSymbols}),
              },
          .DocsURL = "https://pipedream.com/docs/rest-api/auth/#user-api-keys",
          .ManagementURL = "https://pipedream.com/settings/user",
          .Importer = TryProfiles(config, ParseINI, {}, keys),
          .DefaultProvisioner = TempFile(INIFile("Pipedream", "", keys), {.AtFixedPath = config}),
      }},
      .Executables = {{
          .Runs = {"pd"},
          .Name = "Pipedream CLI",
          .Uses = Uses(credential::kAPIKey),
          .DocsURL = "https://pipedream.com/docs/cli/reference/",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs(), NotWhenContainsAny({"-p", "--profile"})}),
      }},
  };
}

}  // namespace qx::catalog
