/*
 * Describes the Heroku CLI, whose API key is imported from an environment variable or from
 * ~/.netrc and provisioned through that same variable. In the netrc file the key is the password
 * of a Heroku machine entry, which parseNetrc collects line by line.
 */
#include "base/text/strings.h"
#include "plugins/catalog/declare.h"
#include "plugins/sdk/importer/file.h"

namespace qx::catalog {
namespace {

struct NetrcEntry {
  std::string Machine;
  std::string Login;
  std::string Password;
};

// Reads the form that the tool writes: one keyword a line, indented by blanks.
Status parseNetrc(const FileContents& contents, const sdk::ImportInput&, sdk::ImportAttempt& attempt) {
  // Holds the entry being gathered across lines; it is cleared once complete, or when a new
  // machine begins first.
  NetrcEntry entry;
  for (const std::string& line : text::Lines(contents.ToString())) {
    // An overlong line ends the scan, but candidates added before it stay.
    if (line.size() >= kMaxLineSize) break;
    const auto words = text::Split(text::Trim(line, " "), " ");
    if (words.size() < 2) continue;

    // Without this reset, an unfinished entry could lend its login or password to the next
    // machine.
    if (words[0] == "machine" && !entry.Machine.empty()) entry = {};
    if (words[0] == "machine") entry.Machine = words[1];
    if (words[0] == "login") entry.Login = words[1];
    if (words[0] == "password") entry.Password = words[1];
    // Nothing is judged until all three parts are present, so login and password may come in
    // either order.
    if (entry.Machine.empty() || entry.Login.empty() || entry.Password.empty()) continue;

    // A file with both machines adds a candidate for each. Entries for other machines are dropped
    // by the reset below.
    if (entry.Machine == "api.heroku.com" || entry.Machine == "git.heroku.com") {
      attempt.AddCandidate({{{field::kAPIKey, entry.Password}}, SanitizeNameHint(entry.Login)});
    }
    entry = {};
  }
  return {};
}

}  // namespace

schema::Plugin Heroku() {
  const sdk::EnvTable env = {{"HEROKU_API_KEY", field::kAPIKey}};
  return {
      .Name = "heroku",
      .Platform = {"Heroku", "https://www.heroku.com"},
      .Credentials = {{
          .Name = credential::kAPIKey,
          .Fields = {Secret(field::kAPIKey, "API Key used to authenticate to Heroku.",
                            {.Length = 36, .Classes = kLower | kDigits})},
          .DocsURL = "https://devcenter.heroku.com/articles/authentication",
          .ManagementURL = "https://dashboard.heroku.com/account",
          .Importer = TryAll({TryEnvVarPair(env), TryFile("~/.netrc", parseNetrc)}),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"heroku"},
          .Name = "Heroku CLI",
          .Uses = Uses(credential::kAPIKey),
          .DocsURL = "https://devcenter.heroku.com/articles/heroku-cli",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs()}),
      }},
  };
}

}  // namespace qx::catalog
