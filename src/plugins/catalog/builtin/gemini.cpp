/*
 * Describes the Gemini CLI to the catalog: one 39-character API key, carried in both directions by
 * a single environment variable, and the runs that call for it.
 */
#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Gemini() {
  const sdk::EnvTable env = {{"GEMINI_API_KEY", field::kAPIKey}};
  // NotForHelpOrVersion stands alone here, with no exemption for an empty command line, because a
  // bare `gemini` opens an interactive session that needs the key.
  return {
      .Name = "gemini",
      .Platform = {"Google Gemini CLI", "https://geminicli.com"},
      .Credentials = {{
          .Name = credential::kAPIKey,
          .Fields = {Secret(field::kAPIKey, "API Key used to authenticate to Google Gemini CLI.",
                            {.Length = 39, .Classes = kAlnum})},
          .DocsURL = "https://ai.google.dev/gemini-api/docs/quickstart",
          .ManagementURL = "https://aistudio.google.com/apikey",
          .Importer = TryEnvVarPair(env),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"gemini"},
          .Name = "Google Gemini CLI",
          .Uses = Uses(credential::kAPIKey),
          .DocsURL = "https://geminicli.com",
          .NeedsAuth = NotForHelpOrVersion(),
      }},
  };
}

}  // namespace qx::catalog
