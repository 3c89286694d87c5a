/*
 * Describes Fastly's API token, imported from the environment or from the profiles in the CLI's
 * TOML file, and provisioned to `fastly` as a variable.
 */
#include "plugins/catalog/declare.h"

namespace qx::catalog {
namespace {

// Keeps the format, the `profile` table and the `token` key in one place for the two platform
// paths below, so that just the path can differ between them.
sdk::Importer tryConfig(const std::string& path) {
  return TryProfiles(path, ParseTOML, {.In = "profile"}, {{field::kToken, "token", IfEmpty::kKeep}});
}

}  // namespace

schema::Plugin Fastly() {
  const sdk::EnvTable env = {{"FASTLY_API_TOKEN", field::kToken}};
  // MacOnly and LinuxOnly pick the path that suits the platform. NeedsAuth leaves out command
  // lines with `-t` or `--token`, where the user supplies a token directly.
  return {
      .Name = "fastly",
      .Platform = {"Fastly", "https://www.fastly.com"},
      .Credentials = {{
          .Name = credential::kAPIToken,
          .Fields = {Secret(field::kToken, "API Token used to authenticate to Fastly.",
                            {.Length = 32, .Classes = kAlnum})},
          .DocsURL = "https://docs.fastly.com/en/guides/using-api-tokens",
          .ManagementURL = "https://manage.fastly.com/account/personal/tokens",
          .Importer = TryAll({
              TryEnvVarPair(env),
              MacOnly(tryConfig("~/Library/Application Support/fastly/config.toml")),
              LinuxOnly(tryConfig("~/.config/fastly/config.toml")),
          }),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"fastly"},
          .Name = "Fastly CLI",
          .Uses = Uses(credential::kAPIToken),
          .DocsURL = "https://www.fastly.com/documentation/reference/cli/",
          .NeedsAuth = IfAll({
              NotForHelpOrVersion(),
              NotWithoutArgs(),
              NotWhenContainsAny({"-t", "--token", "profile", "config"}),
          }),
      }},
  };
}

}  // namespace qx::catalog
