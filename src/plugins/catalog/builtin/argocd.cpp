#include "base/os/env.h"
#include "base/os/file.h"
#include "base/os/path.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "plugins/catalog/declare.h"
#include "plugins/sdk/importer/file.h"
#include "plugins/sdk/provisioning.h"

namespace qx::catalog {
namespace {

using Words = std::vector<std::string>;

// The last value that the long flag has before any "--".
std::string flagValue(const Words& words, const std::string& flag) {
  std::string value;
  for (size_t i = 0; i < words.size() && words[i] != "--"; ++i) {
    if (words[i] == flag && i + 1 < words.size()) {
      value = words[++i];
    } else if (words[i].starts_with(flag + "=")) {
      value = words[i].substr(flag.size() + 1);
    }
  }
  return value;
}

std::string configPath(const std::string& home, const Words& words) {
  if (auto file = flagValue(words, "--config"); !file.empty()) return file;
  if (const auto directory = os::Getenv("ARGOCD_CONFIG_DIR"); !directory.empty())
    return path::Join(directory, "config");
  if (os::Exists(path::Join(home, ".argocd"))) return path::Join(home, ".argocd/config");
  if (const auto xdg = os::Getenv("XDG_CONFIG_HOME"); !xdg.empty()) return path::Join(xdg, "argocd/config");
  return path::Join(home, ".config/argocd/config");
}

Result<std::string> configuredServer(const std::string& home, const Words& words) {
  const Node config = QX_TRY(ParseYAML(QX_TRY(os::ReadFile(configPath(home, words)))));
  std::string name = flagValue(words, "--argocd-context");
  if (name.empty()) name = QX_TRY(config.Text("current-context"));
  for (const Node& context : QX_TRY(config.Elements("contexts"))) {
    if (QX_TRY(context.Text("name")) == name) return context.Text("server");
  }
  return std::string();
}

// Empty when it cannot be told.
std::string targetServer(const std::string& home, const Words& words) {
  if (auto server = flagValue(words, "--server"); !server.empty()) return server;
  if (auto server = os::Getenv("ARGOCD_SERVER"); !server.empty()) return server;
  return configuredServer(home, words).value_or("");
}

std::string normalizeServer(std::string_view address) {
  const std::string lower = text::ToLower(text::TrimSpace(address));
  const std::string_view bare = text::TrimPrefix(text::TrimPrefix(lower, "https://"), "http://");
  return std::string(text::TrimSuffix(text::TrimSuffix(bare, "/"), ":443"));
}

bool aimsElsewhere(const sdk::ProvisionInput& in, const Words& words) {
  const std::string address = in.Field(field::kAddress);
  if (address.empty()) return false;
  const std::string target = targetServer(in.HomeDir, words);
  return !target.empty() && normalizeServer(target) != normalizeServer(address);
}

// Keeps the token from a server that is not the item's.
sdk::ProvisionerPtr addressAware(const sdk::ProvisionerPtr& inner) {
  return Custom(inner->Description(), [inner](const sdk::ProvisionInput& in, sdk::ProvisionOutput& out) {
    if (!aimsElsewhere(in, out.CommandLine)) inner->Provision(in, out);
    return Status();
  });
}

Result<sdk::FieldValues> contextFields(const Node& config, const Node& context) {
  sdk::FieldValues fields;
  for (const Node& server : QX_TRY(config.Elements("servers"))) {
    const std::string address = QX_TRY(server.Text("server"));
    if (!address.empty() && address == QX_TRY(context.Text("server"))) fields[field::kAddress] = address;
  }
  const std::string userName = QX_TRY(context.Text("user"));
  for (const Node& user : QX_TRY(config.Elements("users"))) {
    const std::string token = QX_TRY(user.Text("auth-token"));
    if (!token.empty() && QX_TRY(user.Text("name")) == userName) fields[field::kAuthToken] = token;
  }
  return fields;
}

Status parseContexts(const FileContents& contents, const sdk::ImportInput&, sdk::ImportAttempt& attempt) {
  const Node config = QX_TRY(contents.ToYAML());
  for (const Node& context : QX_TRY(config.Elements("contexts"))) {
    const std::string name = QX_TRY(context.Text("name"));
    attempt.AddCandidate({QX_TRY(contextFields(config, context)), SanitizeNameHint(name)});
  }
  return {};
}

}  // namespace

schema::Plugin ArgoCD() {
  const sdk::EnvTable env = {{"ARGOCD_AUTH_TOKEN", field::kAuthToken}, {"ARGOCD_SERVER", field::kAddress}};
  return {
      .Name = "argocd",
      .Platform = {"Argo CD", "https://argo-cd.readthedocs.io"},
      .Credentials = {{
          .Name = credential::kAuthToken,
          .Fields =
              {
                  Secret(field::kAuthToken, "Auth Token used to authenticate to Argo CD.",
                         {.Classes = kAlnum, .Specific = ".-_"}),
                  Optional(field::kAddress, "Address of the ArgoCD server without https:// prefix."),
              },
          .DocsURL = "https://argo-cd.readthedocs.io/en/stable/user-guide/environment-variables/",
          .Importer = TryAll({TryEnvVarPair(env), TryFile("~/.config/argocd/config", parseContexts)}),
          .DefaultProvisioner = addressAware(EnvVars(env)),
      }},
      .Executables = {{
          .Runs = {"argocd"},
          .Name = "Argo CD CLI",
          .Uses = Uses(credential::kAuthToken),
          .DocsURL = "https://argo-cd.readthedocs.io/en/stable/user-guide/commands/argocd/",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotForAnyCommand({"login", "relogin"})}),
      }},
  };
}

}  // namespace qx::catalog
