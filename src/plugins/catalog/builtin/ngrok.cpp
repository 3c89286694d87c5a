#include <array>
#include <utility>

#include "base/os/file.h"
#include "base/os/process.h"
#include "base/text/pattern.h"
#include "base/text/strings.h"
#include "plugins/catalog/declare.h"
#include "plugins/sdk/importer/file.h"
#include "plugins/sdk/provisioning.h"

namespace qx::catalog {
namespace {

constexpr char kDescription[] =
    "Provision ngrok credentials as environment variables from agent version 3.2.1 on, and otherwise as a "
    "configuration file that starts from your existing one";
constexpr time::Duration kVersionTimeout = 10s;

sdk::EnvTable variables() { return {{"NGROK_AUTHTOKEN", field::kAuthtoken}, {"NGROK_API_KEY", field::kAPIKey}}; }

// An agent that cannot be asked, or answers with no semantic version, counts as old.
bool hasEnvVarSupport() {
  const auto agent = os::Capture({.Args = {"ngrok", "--version"}}, {}, task::Context().WithTimeout(kVersionTimeout));
  if (!agent || !agent->Exit.Success()) return false;

  static const text::Pattern semantic(
      R"(^(0|[1-9]\d*)(?:\.(0|[1-9]\d*)(?:\.(0|[1-9]\d*))"
      R"((-[0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*)?(?:\+[0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*)?)?)?$)");
  const auto groups = semantic.Find(text::Trim(text::TrimPrefix(agent->Stdout, "ngrok version "), "\n"));
  if (!groups) return false;
  const auto number = [&](size_t group) { return text::ParseUint((*groups)[group]).value_or(0); };
  const bool released = (*groups)[4].empty();
  return std::array<uint64_t, 4>{number(1), number(2), number(3), released} >= std::array<uint64_t, 4>{3, 2, 1, true};
}

// Points the first --config option at the new file, and gives the path that it named, if any.
std::string redirectConfig(std::vector<std::string>& words, const std::string& newPath) {
  const std::string joined = "--config=";
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i].starts_with(joined)) return std::exchange(words[i], joined + newPath).substr(joined.size());
    if (words[i] != "--config") continue;
    if (i + 1 == words.size()) words.emplace_back();
    return std::exchange(words[i + 1], newPath);
  }
  words.push_back(joined + newPath);
  return "";
}

Result<Node> readUserConfig(const std::string& file) {
  const auto bytes = os::ReadFile(file);
  if (!bytes && !os::IsNotExist(bytes.error())) return bytes.error();
  Node config = QX_TRY(ParseYAML(bytes.value_or("")), "{}", file);
  return QX_TRY(config.Members(""), "{}", file).empty() ? Node(Node::Kind::kMap) : std::move(config);
}

Status provisionConfigFile(const sdk::ProvisionInput& in, sdk::ProvisionOutput& out) {
  const std::string newPath = in.FromTempDir("config.yml");
  const std::string named = redirectConfig(out.CommandLine, newPath);
  Node config = QX_TRY(readUserConfig(named.empty() ? in.FromHomeDir(".config/ngrok/ngrok.yml") : named));
  config.Set("authtoken", Node(Node::Kind::kText, in.Field(field::kAuthtoken)));
  config.Set("api_key", Node(Node::Kind::kText, in.Field(field::kAPIKey)));
  config.Set("version", Node(Node::Kind::kText, "2"));
  config.SortKeys();
  out.AddSecretFile(newPath, document::WriteYAML(config));
  return {};
}

Status provisionByVersion(const sdk::ProvisionInput& in, sdk::ProvisionOutput& out) {
  if (!hasEnvVarSupport()) return provisionConfigFile(in, out);
  for (const sdk::EnvVar& variable : variables()) out.AddEnvVar(variable.Name, in.Field(variable.Field));
  return {};
}

Status parseConfig(const FileContents& contents, const sdk::ImportInput&, sdk::ImportAttempt& attempt) {
  const Node config = QX_TRY(contents.ToYAML());
  const std::string token = QX_TRY(config.Text("authtoken"));
  const std::string key = QX_TRY(config.Text("api_key"));
  if (token.empty() || key.empty() || QX_TRY(config.Text("version")).empty()) return {};
  attempt.AddCandidate({.Fields = {{field::kAuthtoken, token}, {field::kAPIKey, key}}});
  return {};
}

}  // namespace

schema::Plugin Ngrok() {
  return {
      .Name = "ngrok",
      .Platform = {"ngrok", "https://ngrok.com"},
      .Credentials = {{
          .Name = credential::kCredentials,
          .Fields =
              {
                  AlsoCalled({"Auth Token"}, Secret(field::kAuthtoken, "Authtoken used to authenticate to ngrok.",
                                                    {.Length = 49, .Classes = kAlnum})),
                  OptionalSecret(field::kAPIKey, "API Key used to authenticate to ngrok API.",
                                 {.Length = 49, .Classes = kAlnum}),
              },
          .DocsURL = "https://ngrok.com/docs/agent/config/",
          .Importer = TryAll({
              TryEnvVarPair(variables()),
              MacOnly(TryFile("~/Library/Application Support/ngrok/ngrok.yml", parseConfig)),
              LinuxOnly(TryFile("~/.config/ngrok/ngrok.yml", parseConfig)),
          }),
          .DefaultProvisioner = Custom(kDescription, provisionByVersion),
      }},
      .Executables = {{
          .Runs = {"ngrok"},
          .Name = "ngrok CLI",
          .Uses = Uses(credential::kCredentials),
          .DocsURL = "https://ngrok.com/docs/agent/cli/",
          .NeedsAuth = IfAll({
              NotForHelpOrVersion(),
              NotWithoutArgs(),
              NotWhenContainsAny({"config", "update", "completion", "credits", "service"}),
          }),
      }},
  };
}

}  // namespace qx::catalog
