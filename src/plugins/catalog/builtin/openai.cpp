#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin OpenAI() {
  const sdk::EnvTable env = {{"OPENAI_API_KEY", field::kAPIKey}};
  return {
      .Name = "openai",
      .Platform = {"OpenAI", "https://openai.com"},
      .Credentials = {{
          .Name = credential::kAPIKey,
          .Fields = {Secret(field::kAPIKey, "API Key used to authenticate to OpenAI.",
                            {.Length = 51, .Classes = kAlnum, .Prefix = "sk-"})},
          .DocsURL = "https://platform.openai.com/docs",
          .ManagementURL = "https://platform.openai.com/api-keys",
          .Importer = TryEnvVarPair(env),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables =
          {
              {
                  .Runs = {"openai"},
                  .Name = "OpenAI CLI",
                  .Uses = Uses(credential::kAPIKey),
                  .DocsURL = "https://pypi.org/project/openai/",
                  .NeedsAuth = NotForHelpOrVersion(),
              },
              {
                  .Runs = {"oaieval"},
                  .Name = "OpenAI Evals CLI",
                  .Uses = Uses(credential::kAPIKey),
                  .DocsURL = "https://github.com/openai/evals/blob/main/docs/run-evals.md",
                  .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs()}),
              },
              {
                  .Runs = {"oaievalset"},
                  .Name = "OpenAI Eval Set CLI",
                  .Uses = Uses(credential::kAPIKey),
                  .DocsURL = "https://github.com/openai/evals/blob/main/docs/run-evals.md",
                  .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs()}),
              },
              {
                  .Runs = {"codex"},
                  .Name = "OpenAI Codex",
                  .Uses = Uses(credential::kAPIKey),
                  .DocsURL = "https://help.openai.com/en/articles/11096431",
                  .NeedsAuth = NotForHelpOrVersion(),
              },
          },
  };
}

}  // namespace qx::catalog
