/*
 * Describes the Linode CLI, whose 64-character token is imported from the environment or the CLI's
 * INI file and provisioned through the environment.
 */
#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Linode() {
  const sdk::EnvTable env = {{"LINODE_CLI_TOKEN", field::kToken}};
  // The profile layout is left empty because linode-cli keeps a section for each user at the top
  // level of its file, with no list around them. A bare run is not exempt from authentication.
  return {
      .Name = "linode",
      .Platform = {"Linode", "https://www.linode.com"},
      .Credentials = {{
          .Name = credential::kPersonalAccessToken,
          .Fields = {Secret(field::kToken, "Token used to authenticate to Linode.",
                            {.Length = 64, .Classes = kLower | kDigits})},
          .DocsURL = "https://techdocs.akamai.com/cloud-computing/docs/manage-personal-access-tokens",
          .ManagementURL = "https://cloud.linode.com/profile/tokens",
          .Importer = TryAll({
              TryEnvVarPair(env),
              TryProfiles("~/.config/linode-cli", ParseINI, {}, {{field::kToken, "token"}}),
          }),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"linode-cli"},
          .Name = "Linode CLI",
          .Uses = Uses(credential::kPersonalAccessToken),
          .DocsURL = "https://techdocs.akamai.com/cloud-computing/docs/getting-started-with-the-linode-cli",
          .NeedsAuth = NotForHelpOrVersion(),
      }},
  };
}

}  // namespace qx::catalog
