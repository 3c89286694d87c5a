#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin OhDear() {
  const Keys keys = {{field::kToken, "token"}};
  return {
      .Name = "ohdear",
      .Platform = {"Oh Dear", "https://ohdear.app"},
      .Credentials = {{
          .Name = credential::kAPIToken,
          .Fields = {Secret(field::kToken, "Token used to authenticate to Oh Dear.",
                            {.Length = 40, .Classes = kAlnum})},
          .DocsURL = "https://ohdear.app/docs/api/introduction#get-your-api-token",
          .ManagementURL = "https://ohdear.app/user/api-tokens",
          .Importer = TryAll({
              TryAllEnvVars(field::kToken, {"OHDEAR_API_TOKEN"}),
              TryConfigFile("~/.ohdear/config.json", ParseJSON, keys),
          }),
          .DefaultProvisioner =
              TempFile(JSONFile(keys), {.Filename = "config.json", .SetPathAsEnvVar = "OHDEAR_CONFIG_FILE_PATH"}),
      }},
      .Executables = {{
          .Runs = {"ohdear"},
          .Name = "Oh Dear CLI",
          .Uses = Uses(credential::kAPIToken),
          .DocsURL = "https://ohdear.app/docs/tools-and-sdks/our-cli-tool",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs()}),
      }},
  };
}

}  // namespace qx::catalog
