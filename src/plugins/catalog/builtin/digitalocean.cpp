/*
 * Describes DigitalOcean's personal access token, imported from the environment or, on macOS, from
 * the settings of `doctl`, and provisioned to that CLI as a variable.
 */
#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin DigitalOcean() {
  // The same name is read at import and set for `doctl`.
  const sdk::EnvTable env = {{"DIGITALOCEAN_ACCESS_TOKEN", field::kToken}};
  // The settings path lies under `~/Library`, which is a macOS location, hence the MacOnly
  // wrapper; elsewhere the environment is the one source listed. The file spells its key
  // `access-token`, with a hyphen.
  return {
      .Name = "digitalocean",
      .Platform = {"DigitalOcean", "https://www.digitalocean.com"},
      .Credentials = {{
          .Name = credential::kPersonalAccessToken,
          .Fields = {Secret(field::kToken, "Token used to authenticate to DigitalOcean.",
                            {.Length = 71, .Classes = kLower | kDigits, .Prefix = "dop_v1_"})},
          .DocsURL = "https://docs.digitalocean.com/reference/api/create-personal-access-token/",
          .ManagementURL = "https://cloud.digitalocean.com/account/api/tokens",
          .Importer = TryAll({
              TryEnvVarPair(env),
              MacOnly(TryConfigFile("~/Library/Application Support/doctl/config.yaml", ParseYAML,
                                    {{field::kToken, "access-token"}})),
          }),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"doctl"},
          .Name = "DigitalOcean CLI",
          .Uses = Uses(credential::kPersonalAccessToken),
          .DocsURL = "https://docs.digitalocean.com/reference/doctl/",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs()}),
      }},
  };
}

}  // namespace qx::catalog
