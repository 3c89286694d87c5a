#include <map>
#include <optional>

#include "base/json/record.h"
#include "base/os/env.h"
#include "base/os/path.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/url/url.h"
#include "plugins/catalog/declare.h"
#include "plugins/sdk/importer/file.h"
#include "plugins/sdk/provisioning.h"

namespace qx::catalog {
namespace {

constexpr std::string_view kTokenSuffix = ":_authToken";
constexpr std::string_view kRegistrySuffix = ":registry";

// An absolute web address whose path ends with "/". Nothing stands for the public registry.
Result<url::URL> normalizeRegistry(std::string_view value) {
  std::string address(text::TrimSpace(value));
  if (address.empty()) address = "registry.npmjs.org";
  auto parsed = url::Parse(text::Contains(address, "://") ? address : "https://" + address);
  // Only the cause is shown: the address itself may hold a password.
  if (!parsed) return Fail("parsing registry URL: {}", *parsed.error().Cause());

  url::URL registry = *std::move(parsed);
  if ((registry.Scheme != "https" && registry.Scheme != "http") || registry.Host.empty()) {
    return Fail("registry URL must use http or https and include a host");
  }
  if (registry.User || !registry.RawQuery.empty() || !registry.Fragment.empty()) {
    return Fail("registry URL must not contain credentials, a query, or a fragment");
  }
  registry.ForceQuery = false;
  if (!registry.Path.ends_with('/')) {
    registry.RawPath = registry.EscapedPath() + "/";
    registry.Path += '/';
  }
  return registry;
}

// What npm files a registry's token under, so that no other registry gets it.
std::string registryAuthKey(const url::URL& registry) {
  return std::string(text::TrimSuffix(registry.Host + registry.EscapedPath(), "/"));
}

std::string organization(const sdk::ProvisionInput& in) {
  return std::string(text::TrimPrefix(text::TrimSpace(in.Field(field::kOrganization)), "@"));
}

Status setOption(sdk::ProvisionOutput& out, const std::string& option, std::string_view value,
                 std::string_view namedBy) {
  if (text::Contains(option, '=') || text::Contains(option, '\0')) {
    return Fail("{} cannot be represented as an npm environment variable", namedBy);
  }
  out.AddEnvVar("npm_config_" + option, value);
  return {};
}

Status provisionNPM(const sdk::ProvisionInput& in, sdk::ProvisionOutput& out) {
  const std::string host = in.Field(field::kHost);
  const url::URL registry = QX_TRY(normalizeRegistry(host));
  const std::string tokenOption = fmt::format("//{}/{}", registryAuthKey(registry), kTokenSuffix);
  QX_TRY(setOption(out, tokenOption, in.Field(field::kToken), "registry URL"));

  if (const std::string scope = organization(in); !scope.empty()) {
    return setOption(out, fmt::format("@{}{}", scope, kRegistrySuffix), registry.String(), "organization");
  }
  if (!text::TrimSpace(host).empty()) out.AddEnvVar("npm_config_registry", registry.String());
  return {};
}

Status provisionPNPM(const sdk::ProvisionInput& in, sdk::ProvisionOutput& out) {
  const url::URL registry = QX_TRY(normalizeRegistry(in.Field(field::kHost)));
  const json::Object scopes = {{"@" + organization(in), json::Object{{"authToken", in.Field(field::kToken)}}}};
  out.AddEnvVar("PNPM_CONFIG__AUTH", json::Encode(json::Object{{registry.String(), scopes}}));
  return {};
}

using Settings = std::map<std::string, std::string>;

Result<Settings> readSettings(std::string_view contents) {
  Settings all;
  for (const std::string& line : text::Lines(contents)) {
    if (line.size() >= kMaxLineSize) return Fail("line too long");
    const auto [key, value, found] = text::Cut(line, "=");
    if (found) all[std::string(text::TrimSpace(key))] = text::Trim(text::TrimSpace(value), "\"'");
  }
  return all;
}

// What a key holds between the two, the suffix being in any case.
std::optional<std::string_view> between(std::string_view key, std::string_view prefix, std::string_view suffix) {
  if (!key.starts_with(prefix) || key.size() < prefix.size() + suffix.size()) return std::nullopt;
  const size_t end = key.size() - suffix.size();
  if (!text::EqualFold(key.substr(end), suffix)) return std::nullopt;
  return key.substr(prefix.size(), end - prefix.size());
}

struct KnownRegistry {
  std::string Address;
  std::vector<std::string> Scopes;
};

std::map<std::string, KnownRegistry> registriesByAuthKey(const Settings& all) {
  std::map<std::string, KnownRegistry> registries;
  for (const auto& [key, value] : all) {
    const auto scope = between(key, "@", kRegistrySuffix);
    if (!scope && !text::EqualFold(key, "registry")) continue;
    const auto address = normalizeRegistry(value);
    if (!address) continue;

    KnownRegistry& registry = registries[registryAuthKey(*address)];
    registry.Address = address->String();
    if (scope && !scope->empty()) registry.Scopes.emplace_back(*scope);
  }
  return registries;
}

struct TokenKey {
  std::string AuthKey;  // empty when the key is no token's
  std::string Scope;
};

// Of "//host/path/:_authToken" or "//host/path/:@scope:_authToken".
TokenKey parseAuthKey(std::string_view key) {
  const text::Halves parts = text::CutLast(between(key, "//", kTokenSuffix).value_or(""), ":@");
  return {std::string(text::TrimSuffix(text::TrimSuffix(parts.Before, ":"), "/")), std::string(parts.After)};
}

Status parseNPMRC(const FileContents& contents, const sdk::ImportInput&, sdk::ImportAttempt& attempt) {
  const Settings all = QX_TRY(readSettings(contents.ToString()));
  const auto registries = registriesByAuthKey(all);
  for (const auto& [key, token] : all) {
    const auto [authKey, scope] = parseAuthKey(key);
    if (authKey.empty() || token.empty() || token.starts_with("${")) continue;

    KnownRegistry registry = registries.contains(authKey) ? registries.at(authKey) : KnownRegistry{.Address = authKey};
    if (!scope.empty() || registry.Scopes.empty()) registry.Scopes = {scope};
    for (const std::string& name : registry.Scopes) {
      sdk::FieldValues fields = {{field::kToken, token}, {field::kHost, registry.Address}};
      if (!name.empty()) fields[field::kOrganization] = name;
      attempt.AddCandidate({std::move(fields), SanitizeNameHint(authKey)});
    }
  }
  return {};
}

void tryPNPMAuthFile(const sdk::ImportInput& in, sdk::ImportOutput& out) {
  std::string directory = os::Getenv("XDG_CONFIG_HOME");
  if (directory.empty() && in.OS == "linux") directory = "~/.config";
  if (directory.empty() && in.OS == "darwin") directory = "~/Library/Preferences";
  if (!directory.empty()) TryFile(path::Join(directory, "pnpm/auth.ini"), parseNPMRC)(in, out);
}

}  // namespace

schema::Plugin NPM() {
  const Rule forRegistryCommands = IfAll(
      {NotForHelpOrVersion(), ForAnyCommand({"access",       "add",   "audit", "ci",    "cit",       "deprecate",
                                             "dist-tag",     "fetch", "i",     "exec",  "install",   "install-ci-test",
                                             "install-test", "it",    "owner", "pack",  "profile",   "publish",
                                             "search",       "stage", "team",  "token", "unpublish", "update",
                                             "view",         "whoami"})});
  return {
      .Name = "npm",
      .Platform = {"npm", "https://www.npmjs.com"},
      .Credentials = {{
          .Name = credential::kAccessToken,
          .Fields =
              {
                  Secret(field::kToken, "Access token used to authenticate to an npm-compatible registry."),
                  Optional(field::kOrganization,
                           "The package scope this registry should be used for, without the leading @."),
                  Optional(field::kHost, "The npm-compatible registry host or URL that accepts this access token."),
              },
          .DocsURL = "https://docs.npmjs.com/about-access-tokens",
          .ManagementURL = "https://www.npmjs.com/settings/~/tokens",
          .Importer = TryAll({
              TryAllEnvVars(field::kToken, {"NPM_TOKEN", "NODE_AUTH_TOKEN"}),
              TryFile("~/.npmrc", parseNPMRC),
              tryPNPMAuthFile,
              TryFile("~/.config/pnpm/rc", parseNPMRC),
          }),
          .DefaultProvisioner = Custom("Provision npm configuration environment variables", provisionNPM),
      }},
      .Executables =
          {
              {
                  .Runs = {"npm"},
                  .Name = "npm CLI",
                  .Uses = Uses(credential::kAccessToken),
                  .DocsURL = "https://docs.npmjs.com/cli",
                  .NeedsAuth = forRegistryCommands,
              },
              {
                  .Runs = {"pnpm"},
                  .Name = "pnpm CLI",
                  .Uses = Uses(credential::kAccessToken,
                               Custom("Provision PNPM_CONFIG__AUTH environment variable", provisionPNPM)),
                  .DocsURL = "https://pnpm.io/pnpm-cli",
                  .NeedsAuth = forRegistryCommands,
              },
          },
  };
}

}  // namespace qx::catalog
