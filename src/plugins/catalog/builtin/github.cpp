/*
 * Describes the gh CLI and moves GitHub tokens into and out of it. The importer tries token
 * variables alone, then token variables paired with GH_HOST, then the CLI's hosts file. For a run,
 * provisionByHost picks the variable names from the credential's host. A missing host stands for
 * github.com on both sides: parseHosts leaves the field out for that host, and provisionByHost
 * then sets no GH_HOST.
 */
#include "base/text/unicode.h"
#include "plugins/catalog/declare.h"
#include "plugins/sdk/importer/file.h"
#include "plugins/sdk/provisioning.h"

namespace qx::catalog {
namespace {

constexpr char kTokenPrefix[] = "ghp_";
constexpr char kPublicHost[] = "github.com";
// Names every variable that may be set; a single run gets two token variables and, for a host
// other than github.com, GH_HOST as well.
constexpr char kDescription[] =
    "Provision GitHub CLI environment variables: GH_TOKEN, GITHUB_TOKEN, GH_ENTERPRISE_TOKEN, GITHUB_ENTERPRISE_TOKEN, "
    "GH_HOST";

// The CLI reads other variables for a company's own server than for the hosts that GitHub runs.
Status provisionByHost(const sdk::ProvisionInput& in, sdk::ProvisionOutput& out) {
  const std::string* token = in.FindField(field::kToken);
  // A credential without a token sets nothing and still counts as success.
  if (token == nullptr) return {};

  // The comparisons below are exact, so blanks and case are removed first: " GitHub.com " becomes
  // "github.com" and is treated as public.
  const std::string host = text::ToLower(text::TrimSpace(in.Field(field::kHost)));
  const bool isPublic = host.empty() || host == kPublicHost;
  // For example, "git.corp.example" takes the enterprise names, while "acme.ghe.com" takes
  // GH_TOKEN and GITHUB_TOKEN. Both also need GH_HOST, since neither is the public host.
  const bool enterprise = !isPublic && host != "github.localhost" && !host.ends_with(".ghe.com");
  out.AddEnvVar(enterprise ? "GH_ENTERPRISE_TOKEN" : "GH_TOKEN", *token);
  out.AddEnvVar(enterprise ? "GITHUB_ENTERPRISE_TOKEN" : "GITHUB_TOKEN", *token);
  if (!isPublic) out.AddEnvVar("GH_HOST", host);
  return {};
}

// Ties a token variable to GH_HOST so that the imported credential keeps the host its token
// belongs to.
sdk::Importer tryWithHost(const char* tokenVariable) {
  return TryEnvVarPair({{"GH_HOST", field::kHost}, {tokenVariable, field::kToken}});
}

Status parseHosts(const FileContents& contents, const sdk::ImportInput&, sdk::ImportAttempt& attempt) {
  const Node hosts = QX_TRY(contents.ToYAML());
  for (const Node& host : QX_TRY(hosts.Members(""))) {
    const std::string token = QX_TRY(host.Text("oauth_token"));
    // The token field is declared with this prefix, so tokens of another kind, such as the "gho_"
    // ones from a browser login, are passed over.
    if (!token.starts_with(kTokenPrefix)) continue;
    sdk::ImportCandidate candidate{.Fields = {{field::kToken, token}}};
    // The inner assignment runs first, so the host's key lands in both the name hint and the host
    // field.
    if (host.Key() != kPublicHost) candidate.Fields[field::kHost] = candidate.NameHint = host.Key();
    attempt.AddCandidate(std::move(candidate));
  }
  return {};
}

}  // namespace

schema::Plugin GitHub() {
  return {
      .Name = "github",
      .Platform = {"GitHub", "https://github.com"},
      .Credentials = {{
          .Name = credential::kPersonalAccessToken,
          .Fields =
              {
                  Secret(field::kToken, "Token used to authenticate to GitHub.",
                         {.Length = 40, .Classes = kAlnum, .Prefix = kTokenPrefix}),
                  Optional(field::kHost, "The GitHub host to authenticate to. Defaults to github.com."),
              },
          .DocsURL = "https://docs.github.com/en/authentication/keeping-your-account-and-data-secure/"
                     "managing-your-personal-access-tokens",
          .ManagementURL = "https://github.com/settings/tokens",
          .Importer = TryAll({
              TryAllEnvVars(field::kToken, {"GITHUB_TOKEN", "GH_TOKEN", "GITHUB_PAT"}),
              tryWithHost("GH_ENTERPRISE_TOKEN"),
              tryWithHost("GITHUB_ENTERPRISE_TOKEN"),
              tryWithHost("GH_TOKEN"),
              tryWithHost("GITHUB_TOKEN"),
              TryFile("~/.config/gh/hosts.yml", parseHosts),
          }),
          .DefaultProvisioner = Custom(kDescription, provisionByHost),
      }},
      .Executables = {{
          .Runs = {"gh"},
          .Name = "GitHub CLI",
          .Uses = Uses(credential::kPersonalAccessToken),
          .DocsURL = "https://cli.github.com",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs(), NotWhenContainsArgs({"__complete"})}),
      }},
  };
}

}  // namespace qx::catalog
