/*
 * Describes the Grok CLI to the catalog, with one "xai-" API key that is read from and passed on
 * through the same environment variable.
 */
#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Grok() {
  const sdk::EnvTable env = {{"XAI_API_KEY", field::kAPIKey}};
  // No rule exempts a bare `grok`, so it still gets the key. Signing in or out, updating and
  // printing completions work without one, hence the extra exemptions.
  return {
      .Name = "grok",
      .Platform = {"xAI Grok", "https://x.ai"},
      .Credentials = {{
          .Name = credential::kAPIKey,
          .Fields = {Secret(field::kAPIKey, "API Key used to authenticate to the xAI API.",
                            {.Classes = kAlnum, .Prefix = "xai-"})},
          .DocsURL = "https://docs.x.ai/overview",
          .ManagementURL = "https://console.x.ai",
          .Importer = TryEnvVarPair(env),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"grok"},
          .Name = "Grok CLI",
          .Uses = Uses(credential::kAPIKey),
          .DocsURL = "https://docs.x.ai/build/cli/reference",
          .NeedsAuth = IfAll({
              NotForHelpOrVersion(),
              NotWhenContainsArgs({"completions"}),
              NotForSoleArg({"login", "logout", "update"}),
          }),
      }},
  };
}

}  // namespace qx::catalog
