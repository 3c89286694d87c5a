#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Zapier() {
  const sdk::EnvTable env = {{"ZAPIER_DEPLOY_KEY", field::kKey}};
  return {
      .Name = "zapier",
      .Platform = {"Zapier", "https://zapier.com"},
      .Credentials = {{
          .Name = credential::kDeployKey,
          .Fields = {Secret(field::kKey, "Deploy Key used to authenticate to Zapier.",
                            {.Length = 32, .Classes = kLower | kDigits})},
          .DocsURL = "https://platform.zapier.com/reference/cli-docs#quick-setup-guide",
          .ManagementURL = "https://developer.zapier.com/partner-settings/deploy-keys/",
          .Importer =
              TryAll({TryEnvVarPair(env), TryConfigFile("~/.zapierrc", ParseJSON, {{field::kKey, "deployKey"}})}),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"zapier"},
          .Name = "Zapier CLI",
          .Uses = Uses(credential::kDeployKey),
          .DocsURL = "https://platform.zapier.com/reference/cli-docs",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs()}),
      }},
  };
}

}  // namespace qx::catalog
