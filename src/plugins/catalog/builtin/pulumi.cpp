#include <map>

#include "base/json/record.h"
#include "base/url/url.h"
#include "plugins/catalog/declare.h"
#include "plugins/sdk/importer/file.h"

namespace qx::catalog {
namespace {

struct Account {
  std::string AccessToken;
  std::string Username;
  std::vector<std::string> Organizations;
  time::Time LastValidatedAt;
  bool Insecure = false;

  static void Describe(auto& self, auto& field) {
    field("accessToken", self.AccessToken);
    field("username", self.Username);
    field("organizations", self.Organizations);
    field("lastValidatedAt", self.LastValidatedAt);
    field("insecure", self.Insecure);
  }
};

struct CredentialsFile {
  std::string Current;
  std::map<std::string, std::string> AccessTokens;
  std::map<std::string, Account> Accounts;

  static void Describe(auto& self, auto& field) {
    field("current", self.Current);
    field("accessTokens", self.AccessTokens);
    field("accounts", self.Accounts);
  }
};

Status parseBackends(const FileContents& contents, const sdk::ImportInput&, sdk::ImportAttempt& attempt) {
  const auto file = QX_TRY(json::Decode<CredentialsFile>(contents.ToString()));
  for (const auto& [address, token] : file.AccessTokens) {
    const auto backend = url::Parse(address);
    if (!backend) {
      // Only the cause is shown: the address itself may hold a password.
      attempt.AddError(Fail("parsing backend URL: {}", *backend.error().Cause()));
      continue;
    }
    if (backend->Scheme != "http" && backend->Scheme != "https") continue;

    sdk::ImportCandidate candidate{.Fields = {{field::kToken, token}}};
    if (backend->Host != "api.pulumi.com") {
      candidate.Fields[field::kHost] = address;
      candidate.NameHint = backend->Host;
    }
    attempt.AddCandidate(std::move(candidate));
  }
  return {};
}

}  // namespace

schema::Plugin Pulumi() {
  const sdk::EnvTable env = {{"PULUMI_ACCESS_TOKEN", field::kToken}, {"PULUMI_BACKEND_URL", field::kHost}};
  return {
      .Name = "pulumi",
      .Platform = {"Pulumi", "https://www.pulumi.com"},
      .Credentials = {{
          .Name = credential::kPersonalAccessToken,
          .Fields =
              {
                  Secret(field::kToken, "Token used to authenticate to Pulumi.",
                         {.Length = 44, .Classes = kLower | kDigits, .Prefix = "pul-"}),
                  Optional(field::kHost, "The Pulumi host to authenticate to. Defaults to app.pulumi.com."),
              },
          .DocsURL = "https://www.pulumi.com/docs/pulumi-cloud/accounts/",
          .ManagementURL = "https://app.pulumi.com/account/tokens",
          .Importer = TryAll({TryEnvVarPair(env), TryFile("~/.pulumi/credentials.json", parseBackends)}),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"pulumi"},
          .Name = "Pulumi CLI",
          .Uses = Uses(credential::kPersonalAccessToken),
          .DocsURL = "https://www.pulumi.com/docs/iac/cli/",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs()}),
      }},
  };
}

}  // namespace qx::catalog
