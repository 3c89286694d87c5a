/*
 * Describes the Hetzner Cloud CLI, whose 64-character token can be imported from the environment
 * or from the CLI's TOML file, and is provisioned through the environment.
 */
#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin HCloud() {
  const sdk::EnvTable env = {{"HCLOUD_TOKEN", field::kToken}};
  // The TOML file keeps its tokens under "contexts", and the context's "name" tells several of
  // them apart. Provisioning needs just the token variable, so no file has to be written for a
  // run.
  return {
      .Name = "hcloud",
      .Platform = {"Hetzner Cloud", "https://console.hetzner.cloud"},
      .Credentials = {{
          .Name = credential::kAPIToken,
          .Fields = {Secret(field::kToken, "Token used to authenticate to Hetzner Cloud.",
                            {.Length = 64, .Classes = kAlnum})},
          .DocsURL = "https://github.com/hetznercloud/cli",
          .ManagementURL = "https://console.hetzner.cloud/projects",
          .Importer = TryAll({
              TryEnvVarPair(env),
              TryProfiles("~/.config/hcloud/cli.toml", ParseTOML, {.In = "contexts", .NamePath = "name"},
                          {{field::kToken, "token", IfEmpty::kKeep}}),
          }),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"hcloud"},
          .Name = "Hetzner Cloud CLI",
          .Uses = Uses(credential::kAPIToken),
          .DocsURL = "https://github.com/hetznercloud/cli",
          .NeedsAuth = NotForHelpOrVersion(),
      }},
  };
}

}  // namespace qx::catalog
