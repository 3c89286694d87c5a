#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "plugins/catalog/declare.h"
#include "plugins/sdk/importer/file.h"

namespace qx::catalog {
namespace {

// The tool writes a flat Dhall record, for which a scan of the text is enough.
Status scanDhall(const FileContents& contents, const sdk::ImportInput&, sdk::ImportAttempt& attempt) {
  const std::string record = text::Join(text::Fields(contents.ToString()), "");
  std::string token;
  for (const std::string& member : text::Split(text::Trim(record, "{}"), ",")) {
    // At the first "=" alone: a token may end in "=", and would be lost if a member of more parts were skipped.
    const auto [key, value, found] = text::Cut(member, "=");
    if (found && text::Contains(key, "authToken")) token = text::Trim(value, "\"");
  }
  attempt.AddCandidate({.Fields = {{field::kToken, token}}});
  return {};
}

}  // namespace

schema::Plugin Cachix() {
  const sdk::EnvTable env = {{"CACHIX_AUTH_TOKEN", field::kToken}};
  return {
      .Name = "cachix",
      .Platform = {"Cachix", "https://www.cachix.org"},
      .Credentials = {{
          .Name = credential::kAuthToken,
          .Fields = {Secret(field::kToken, "Token used to authenticate to Cachix.",
                            {.Classes = kAlnum, .Specific = ".-_"})},
          .DocsURL = "https://docs.cachix.org/getting-started#authenticating",
          .ManagementURL = "https://app.cachix.org/personal-auth-tokens",
          .Importer = TryAll({TryEnvVarPair(env), TryFile("~/.config/cachix/cachix.dhall", scanDhall)}),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"cachix"},
          .Name = "Cachix CLI",
          .Uses = Uses(credential::kAuthToken),
          .DocsURL = "https://docs.cachix.org",
          .NeedsAuth = NotForHelpOrVersion(),
      }},
  };
}

}  // namespace qx::catalog
