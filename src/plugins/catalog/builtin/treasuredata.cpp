#include "base/os/env.h"
#include "plugins/catalog/declare.h"

namespace qx::catalog {
namespace {

sdk::Importer tryConfig(const std::string& path) {
  return TryMergedSections(path, ParseINI, {{field::kAPIKey, "apikey"}});
}

}  // namespace

schema::Plugin TreasureData() {
  const sdk::EnvTable env = {{"TD_API_KEY", field::kAPIKey}};
  return {
      .Name = "treasuredata",
      .Platform = {"Treasure Data", "https://www.treasuredata.com"},
      .Credentials = {{
          .Name = credential::kAPIKey,
          .Fields = {Secret(field::kAPIKey, "API Key used to authenticate to Treasure Data.",
                            {.Classes = kLower | kDigits})},
          .DocsURL =
              "https://docs.treasuredata.com/articles/pd/configuring-authentication-for-td-using-the-td-toolbelt",
          .ManagementURL = "https://console.treasuredata.com/app/mp/ak",
          .Importer = TryAll({
              TryEnvVarPair(env),
              TryAllEnvVars(field::kAPIKey, {"TREASURE_DATA_API_KEY"}),
              tryConfig(os::Getenv("TREASURE_DATA_CONFIG_PATH")),
              tryConfig(os::Getenv("TD_CONFIG_PATH")),
              tryConfig("~/.td/td.conf"),
          }),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"td"},
          .Name = "Treasure Data Toolbelt",
          .Uses = Uses(credential::kAPIKey),
          .DocsURL = "https://toolbelt.treasuredata.com",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs(), NotWhenContainsAny({"-k", "-c"})}),
      }},
  };
}

}  // namespace qx::catalog
