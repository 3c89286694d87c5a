#include "plugins/catalog/declare.h"
#include "plugins/sdk/importer/file.h"

namespace qx::catalog {
namespace {

Status parseCurrentUser(const FileContents& contents, const sdk::ImportInput&, sdk::ImportAttempt& attempt) {
  const Node config = QX_TRY(contents.ToJSON());
  const std::string current = QX_TRY(config.Text("userId"));
  for (const Node& user : QX_TRY(config.Members("users"))) {
    const std::string token = QX_TRY(user.Text("auth/token"));
    if (user.Key() == current && !token.empty()) attempt.AddCandidate({.Fields = {{field::kToken, token}}});
  }
  return {};
}

}  // namespace

schema::Plugin Netlify() {
  const sdk::EnvTable env = {{"NETLIFY_AUTH_TOKEN", field::kToken}};
  return {
      .Name = "netlify",
      .Platform = {"Netlify", "https://www.netlify.com"},
      .Credentials = {{
          .Name = credential::kPersonalAccessToken,
          .Fields = {Secret(field::kToken, "Token used to authenticate to Netlify.")},
          .DocsURL = "https://docs.netlify.com/cli/get-started/",
          .ManagementURL = "https://app.netlify.com/user/applications#personal-access-tokens",
          .Importer = TryAll({
              TryEnvVarPair(env),
              MacOnly(TryFile("~/Library/Preferences/netlify/config.json", parseCurrentUser)),
              LinuxOnly(TryFile("~/.config/netlify/config.json", parseCurrentUser)),
          }),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"netlify"},
          .Name = "Netlify CLI",
          .Uses = Uses(credential::kPersonalAccessToken),
          .DocsURL = "https://cli.netlify.com",
          .NeedsAuth = IfAll({
              NotForHelpOrVersion(),
              NotWithoutArgs(),
              NotWhenContainsAny({"login", "switch", "completion", "unlink"}),
              NotForExactArgs({"logout"}),
          }),
      }},
  };
}

}  // namespace qx::catalog
