/*
 * Describes Cargo's crates.io token, which is imported from the environment or from Cargo's own
 * credentials file and given to `cargo` through the environment.
 */
#include "plugins/catalog/declare.h"
#include "plugins/sdk/importer/file.h"

namespace qx::catalog {
namespace {

// Matches the callback shape TryFile expects; the import input is unused, so its parameter has no
// name.
Status parseCredentials(const FileContents& contents, const sdk::ImportInput&, sdk::ImportAttempt& attempt) {
  // The slash steps into a table: the token is the `token` key under `[registry]`. Parsing and
  // lookup can each fail, hence the two nested QX_TRY.
  const std::string token = QX_TRY(QX_TRY(contents.ToTOML()).Text("registry/token"));
  attempt.AddCandidate({.Fields = {{field::kToken, token}}});
  return {};
}

}  // namespace

schema::Plugin Cargo() {
  const sdk::EnvTable env = {{"CARGO_REGISTRY_TOKEN", field::kToken}};
  // Auth is tied to a list of commands rather than to exclusions, so `cargo publish` asks for the
  // token and `cargo build` does not. A further command that needs the token must be added to that
  // list.
  return {
      .Name = "cargo",
      .Platform = {"Cargo", "https://crates.io"},
      .Credentials = {{
          .Name = credential::kAPIToken,
          .Fields = {Secret(field::kToken, "Token used to authenticate to crates.io.")},
          .DocsURL = "https://doc.rust-lang.org/cargo/reference/config.html#credentials",
          .ManagementURL = "https://crates.io/settings/tokens",
          .Importer = TryAll({TryEnvVarPair(env), TryFile("~/.cargo/credentials.toml", parseCredentials)}),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"cargo"},
          .Name = "Cargo CLI",
          .Uses = Uses(credential::kAPIToken),
          .DocsURL = "https://doc.rust-lang.org/cargo/",
          .NeedsAuth = IfAll({ForAnyCommand({"publish", "yank", "owner"}), NotForHelp()}),
      }},
  };
}

}  // namespace qx::catalog
