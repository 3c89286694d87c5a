/*
 * Describes the glab CLI, whose token, host and API host travel through one table of environment
 * variables for both import and provisioning. The importer also reads the CLI's own YAML file,
 * where parseHosts turns hosts that have a token into candidates.
 */
#include "plugins/catalog/declare.h"
#include "plugins/sdk/importer/file.h"

namespace qx::catalog {
namespace {

// Values equal to this default are left out of a candidate, so a missing host field means
// gitlab.com.
constexpr char kPublicHost[] = "gitlab.com";

Status parseHosts(const FileContents& contents, const sdk::ImportInput&, sdk::ImportAttempt& attempt) {
  const Node config = QX_TRY(contents.ToYAML());
  for (const Node& host : QX_TRY(config.Members("hosts"))) {
    const std::string token = QX_TRY(host.Text("token"));
    const std::string apiHost = QX_TRY(host.Text("api_host"));
    // A host can be listed without a token; skipping it lets the remaining hosts still be
    // imported.
    if (token.empty()) continue;

    sdk::ImportCandidate candidate{.Fields = {{field::kToken, token}}};
    // A "gitlab.com" entry yields just the token, while "git.corp.example" also fills the host
    // field and the name hint. The field keeps the key exactly as written; the hint goes through
    // SanitizeNameHint.
    if (host.Key() != kPublicHost) {
      candidate.Fields[field::kHost] = host.Key();
      candidate.NameHint = SanitizeNameHint(host.Key());
    }
    // The API host is judged apart from the host, so it is stored even when it equals a
    // self-hosted entry's own key.
    if (!apiHost.empty() && apiHost != kPublicHost) candidate.Fields[field::kAPIHost] = apiHost;
    attempt.AddCandidate(std::move(candidate));
  }
  return {};
}

}  // namespace

schema::Plugin GitLab() {
  const sdk::EnvTable env = {
      {"GITLAB_TOKEN", field::kToken}, {"GITLAB_HOST", field::kHost}, {"GITLAB_API_HOST", field::kAPIHost}};
  return {
      .Name = "gitlab",
      .Platform = {"GitLab", "https://about.gitlab.com"},
      .Credentials = {{
          .Name = credential::kPersonalAccessToken,
          .Fields =
              {
                  Secret(field::kToken, "Token used to authenticate to GitLab.",
                         {.Length = 26, .Classes = kAlnum, .Prefix = "glpat-"}),
                  Optional(field::kHost, "URL where GitLab is hosted. Defaults to https://gitlab.com."),
                  Optional(field::kAPIHost, "URL where the GitLab API is hosted."),
              },
          .DocsURL = "https://docs.gitlab.com/user/profile/personal_access_tokens/",
          .ManagementURL = "https://gitlab.com/-/user_settings/personal_access_tokens",
          .Importer = TryAll({TryEnvVarPair(env), TryFile("~/.config/glab-cli/config.yml", parseHosts)}),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"glab"},
          .Name = "GitLab CLI",
          .Uses = Uses(credential::kPersonalAccessToken),
          .DocsURL = "https://docs.gitlab.com/cli/",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs()}),
      }},
  };
}

}  // namespace qx::catalog
