#include <map>

#include "base/json/record.h"
#include "plugins/catalog/declare.h"
#include "plugins/sdk/importer/file.h"

namespace qx::catalog {
namespace {

constexpr int64_t kAPIKeyType = 1;

struct APIKey {
  std::string Endpoint;
  int64_t Type = 0;
  std::string KeyID;
  std::string KeySecret;

  static void Describe(auto& self, auto& field) {
    field("endpoint", self.Endpoint);
    field("type", self.Type);
    field("key_id", self.KeyID);
    field("key_secret", self.KeySecret);
  }
};

struct Profile {
  APIKey Credentials;

  static void Describe(auto& self, auto& field) { field("credentials", self.Credentials); }
};

struct ConfigFile {
  std::map<std::string, Profile> Profiles;

  static void Describe(auto& self, auto& field) { field("profiles", self.Profiles); }
};

Status parseProfiles(const FileContents& contents, const sdk::ImportInput&, sdk::ImportAttempt& attempt) {
  const auto config = QX_TRY(json::Decode<ConfigFile>(contents.ToString()));
  for (const auto& [name, entry] : config.Profiles) {
    const APIKey& key = entry.Credentials;
    if (key.Type != kAPIKeyType) continue;
    attempt.AddCandidate({
        .Fields = {{field::kEndpoint, key.Endpoint}, {field::kAPIKeyID, key.KeyID}, {field::kAPISecret, key.KeySecret}},
        .NameHint = name,
    });
  }
  return {};
}

}  // namespace

schema::Plugin Spacelift() {
  const sdk::EnvTable env = {
      {"SPACELIFT_API_KEY_ENDPOINT", field::kEndpoint},
      {"SPACELIFT_API_KEY_ID", field::kAPIKeyID},
      {"SPACELIFT_API_KEY_SECRET", field::kAPISecret},
  };
  return {
      .Name = "spacelift",
      .Platform = {"Spacelift", "https://spacelift.io"},
      .Credentials = {{
          .Name = credential::kAPIKey,
          .Fields =
              {
                  Plain(field::kEndpoint,
                        "The URL of your Spacelift account, for example https://example.app.spacelift.io.",
                        {.Classes = kLower | kDigits | kSymbols, .Prefix = "https://"}),
                  Secret(field::kAPIKeyID, "The ID of your Spacelift API key. Available via the Spacelift application.",
                         {.Length = 26, .Classes = kUpper | kDigits}),
                  Secret(field::kAPISecret, "The secret for your API key. Only available when the secret is created.",
                         {.Length = 64, .Classes = kLower | kDigits}),
              },
          .DocsURL = "https://docs.spacelift.io/integrations/api#spacelift-api-key-token",
          .ManagementURL = "https://example.app.spacelift.io/settings/api-keys",
          .Importer = TryAll({TryEnvVarPair(env), TryFile("~/.spacelift/config.json", parseProfiles)}),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"spacectl"},
          .Name = "Spacelift CLI",
          .Uses = Uses(credential::kAPIKey),
          .DocsURL = "https://github.com/spacelift-io/spacectl",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs(), NotWhenContainsAny({"h", "profile"})}),
      }},
  };
}

}  // namespace qx::catalog
