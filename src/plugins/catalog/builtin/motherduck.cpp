#include <algorithm>

#include "base/os/env.h"
#include "base/text/pattern.h"
#include "plugins/catalog/declare.h"

namespace qx::catalog {
namespace {

constexpr char kVariable[] = "motherduck_token";
constexpr char kOtherVariable[] = "MOTHERDUCK_TOKEN";

// The shell mostly works on local files, which need no token.
bool forMotherDuckButTokenNotSet(const sdk::NeedsAuthenticationInput& in) {
  if (!os::Getenv(kVariable).empty() || !os::Getenv(kOtherVariable).empty()) return false;

  static const text::Pattern database("(?i)(^|[^[:alnum:]_])(md|motherduck):");
  static const text::Pattern token("[?&](motherduck_)?token=");
  return std::ranges::any_of(in.CommandArgs,
                             [](const std::string& arg) { return database.Matches(arg) && !token.Matches(arg); });
}

}  // namespace

schema::Plugin MotherDuck() {
  return {
      .Name = "motherduck",
      .Platform = {"MotherDuck", "https://motherduck.com"},
      .Credentials = {{
          .Name = credential::kAccessToken,
          .Fields = {Secret(field::kToken, "Token used to authenticate to MotherDuck.",
                            {.Classes = kAlnum, .Specific = "._"})},
          .DocsURL = "https://motherduck.com/docs/key-tasks/authenticating-and-connecting-to-motherduck/"
                     "authenticating-to-motherduck/#authentication-using-an-access-token",
          .ManagementURL = "https://app.motherduck.com/settings/tokens",
          .Importer = TryAllEnvVars(field::kToken, {kVariable, kOtherVariable}),
          .DefaultProvisioner = EnvVars({{kVariable, field::kToken}}),
      }},
      .Executables = {{
          .Runs = {"duckdb"},
          .Name = "DuckDB CLI",
          .Uses = Uses(credential::kAccessToken),
          .DocsURL = "https://duckdb.org/docs/stable/clients/cli/overview",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), forMotherDuckButTokenNotSet}),
      }},
  };
}

}  // namespace qx::catalog
