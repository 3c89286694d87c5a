#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Todoist() {
  const std::string config = "~/.config/todoist/config.json";
  const Keys keys = {{field::kToken, "token"}};
  return {
      .Name = "todoist",
      .Platform = {"Todoist", "https://todoist.com"},
      .Credentials = {{
          .Name = credential::kAPIToken,
          .Fields = {Secret(field::kToken, "API Token used to authenticate to Todoist.",
                            {.Length = 40, .Classes = kLower | kDigits})},
          .DocsURL = "https://www.todoist.com/help/articles/find-your-api-token-Jpzx9IIlB",
          .ManagementURL = "https://app.todoist.com/app/settings/integrations/developer",
          .Importer = TryConfigFile(config, ParseJSON, keys),
          .DefaultProvisioner = TempFile(JSONFile(keys), {.AtFixedPath = config}),
      }},
      .Executables = {{
          .Runs = {"todoist"},
          .Name = "Todoist CLI",
          .Uses = Uses(credential::kAPIToken),
          .DocsURL = "https://github.com/sachaos/todoist",
          .NeedsAuth = NotForHelpOrVersion(),
      }},
  };
}

}  // namespace qx::catalog
