
#include "base/json/record.h"
#include "base/list/list.h"
#include "plugins/catalog/declare.h"
#include "plugins/sdk/importer/file.h"

namespace qx::catalog {
namespace {

struct Profile {
  std::string Alias;
  std::string APIKey;
  std::string Username;

  static void Describe(auto& self, auto& field) {
    field("alias", self.Alias);
    field("postmanApiKey", self.APIKey);
    field("username", self.Username);
  }
};

struct LoginSection {
  std::vector<Profile> Profiles;

  static void Describe(auto& self, auto& field) { field("_profiles", self.Profiles); }
};

struct UpdatesSection {
  int64_t CheckedAt = 0;

  static void Describe(auto& self, auto& field) { field("updateCheckedTimestamp", self.CheckedAt); }
};

struct ConfigFile {
  LoginSection Login;
  UpdatesSection Updates;

  static void Describe(auto& self, auto& field) {
    field("login", self.Login);
    field("updates", self.Updates);
  }
};

Status parseDefaultProfile(const FileContents& contents, const sdk::ImportInput&, sdk::ImportAttempt& attempt) {
  const auto profiles = QX_TRY(json::Decode<ConfigFile>(contents.ToString())).Login.Profiles;
  const auto* found = list::Find(profiles, "default", &Profile::Alias);
  if (found != nullptr && !found->APIKey.empty()) attempt.AddCandidate({.Fields = {{field::kAPIKey, found->APIKey}}});
  return {};
}

}  // namespace

schema::Plugin Postman() {
  const sdk::EnvTable env = {{"POSTMAN_API_KEY", field::kAPIKey}};
  return {
      .Name = "postman",
      .Platform = {"postman", "https://www.postman.com"},
      .Credentials = {{
          .Name = credential::kAPIKey,
          .Fields = {Secret(field::kAPIKey, "API Key used to authenticate to postman.",
                            {.Length = 64, .Classes = kAlnum})},
          .DocsURL =
              "https://learning.postman.com/docs/developer/postman-api/authentication/#generate-a-postman-api-key",
          .ManagementURL = "https://go.postman.co/settings/me/api-keys",
          .Importer = TryAll({TryEnvVarPair(env), TryFile("~/.postman/postmanrc", parseDefaultProfile)}),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"postman"},
          .Name = "postman",
          .Uses = Uses(credential::kAPIKey),
          .DocsURL = "https://learning.postman.com/docs/postman-cli/postman-cli-overview/",
          .NeedsAuth = IfAll({
              NotForHelpOrVersion(),
              NotWithoutArgs(),
              NotWhenContainsAny({"login", "-with-api-key"}),
          }),
      }},
  };
}

}  // namespace qx::catalog
