#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Cargo() {
const sdk::EnvTable env = {{"CARGO_REGISTRY_TOKEN", field::kToken}};
return {
.Name = "cargo",
.Platform = {"Cargo", "https://crates.io"},
.Credentials = {{
.Name = credential::kAPIToken,
.Fields = {Secret(field::kToken, "Token used to authenticate to crates.io.")},
.DocsURL = "https://doc.rust-lang.org/cargo/reference/config.html#credentials",
.ManagementURL = "https://crates.io/settings/tokens",
.Importer = TryAll({
TryEnvVarPair(env),
TryConfigFile("~/.cargo/credentials.toml", ParseTOML, {{field::kToken, "registry/token", IfEmpty::kKeep}}),
}),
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
