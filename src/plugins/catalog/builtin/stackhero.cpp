#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Stackhero() {
  const sdk::EnvTable env = {{"STACKHERO_TOKEN", field::kToken}};
  return {
      .Name = "stackhero",
      .Platform = {"Stackhero", "https://www.stackhero.io"},
      .Credentials = {{
          .Name = credential::kAccessToken,
          .Fields = {Secret(field::kToken, "Token used to authenticate to Stackhero.",
                            {.Length = 21, .Classes = kLower, .Prefix = "usr-"})},
          .DocsURL = "https://www.stackhero.io/en/stackhero/documentations/Use-the-CLI#non-interactive-authentication",
          .ManagementURL = "https://dashboard.stackhero.io/account",
          .Importer = TryEnvVarPair(env),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"stackhero"},
          .Name = "Stackhero CLI",
          .Uses = Uses(credential::kAccessToken),
          .DocsURL = "https://www.stackhero.io/en/stackhero/documentations/Use-the-CLI",
          .NeedsAuth = IfAll({
              NotForAnyCommand({"login", "logout", "self-update"}),
              NotForHelpOrVersion(),
              NotWhenContainsArgs({"--help-agents"}),
              NotWithoutArgs(),
          }),
      }},
  };
}

}  // namespace qx::catalog
