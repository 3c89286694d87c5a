#include <algorithm>

#include "plugins/catalog/declare.h"
#include "plugins/sdk/provisioning.h"

namespace qx::catalog {
namespace {

// After a "--" the token would be passed on as a plain argument.
Status provisionToken(const sdk::ProvisionInput& in, sdk::ProvisionOutput& out) {
  out.CommandLine.insert(std::ranges::find(out.CommandLine, std::string_view("--")),
                         {"--token", in.Field(field::kToken)});
  return {};
}

sdk::Importer tryAuthFile(const std::string& dataDirectory) {
  return TryConfigFile(dataDirectory + "/com.vercel.cli/auth.json", ParseJSON, {{field::kToken, "token"}});
}

}  // namespace

schema::Plugin Vercel() {
  return {
      .Name = "vercel",
      .Platform = {"Vercel", "https://vercel.com"},
      .Credentials = {{
          .Name = credential::kAPIToken,
          .Fields = {Secret(field::kToken, "Token used to authenticate to Vercel.", {.Length = 24, .Classes = kAlnum})},
          .DocsURL = "https://vercel.com/docs/rest-api#authentication",
          .ManagementURL = "https://vercel.com/account/tokens",
          .Importer = TryAll({
              MacOnly(tryAuthFile("~/Library/Application Support")),
              LinuxOnly(tryAuthFile("~/.config")),
          }),
          .DefaultProvisioner = Custom("Vercel cli token provisioner", provisionToken),
      }},
      .Executables = {{
          .Runs = {"vercel"},
          .Name = "Vercel CLI",
          .Uses = Uses(credential::kAPIToken),
          .DocsURL = "https://vercel.com/docs/cli",
          .NeedsAuth = IfAll({
              NotForHelpOrVersion(),
              NotWithoutArgs(),
              NotWhenContainsAny({"login", "-t", "--token"}),
          }),
      }},
  };
}

}  // namespace qx::catalog
