// A local plugin for an imaginary tool, `greet`. Copy the program to plugins/local in qx's configuration directory, and
// `qx plugin init greet` sets it up. See docs/local-plugins.md.

#include "plugins/local/server.h"
#include "plugins/sdk/importer/importer.h"
#include "plugins/sdk/needsauth/needsauth.h"
#include "plugins/sdk/provision/provision.h"

int main() {
  using namespace qx;

  const sdk::EnvTable env = {{"GREET_TOKEN", "Token"}};
  return localplugin::Serve({
      .Name = "greeter",
      .Platform = {"Greeter", "https://greeter.example"},
      .Credentials = {{
          .Name = "API Token",
          .Fields =
              {{.Name = "Token", .MarkdownDescription = "Token used to authenticate to Greeter.", .Secret = true}},
          .Importer = importer::TryEnvVarPair(env),
          .DefaultProvisioner = provision::EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"greet"},
          .Name = "Greeter CLI",
          .Uses = {{.Name = "API Token"}},
          .NeedsAuth = needsauth::NotForHelpOrVersion(),
      }},
  });
}
