/*
 * Describes the Hugging Face CLI, with one required token and two optional endpoints that share a
 * table of environment variables for import and provisioning. The token can also come from the
 * CLI's cached token file, which holds no endpoints.
 */
#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin HuggingFace() {
  // The table pairs variables with fields for both directions, so a new field needs an entry here
  // as well as in the schema below.
  const sdk::EnvTable env = {
      {"HUGGING_FACE_HUB_TOKEN", field::kUserAccessToken},
      {"HF_ENDPOINT", field::kEndpoint},
      {"HF_INFERENCE_ENDPOINT", field::kAPIURL},
  };
  // Signing in and out are exempted as word pairs, not by "auth" alone, so a command such as `hf
  // auth whoami` still gets the token.
  return {
      .Name = "huggingface",
      .Platform = {"Hugging Face", "https://huggingface.co"},
      .Credentials = {{
          .Name = credential::kAPIToken,
          .Fields =
              {
                  Secret(field::kUserAccessToken, "Token used to authenticate to HuggingFace.",
                         {.Length = 37, .Classes = kUpper | kLower | kSymbols, .Prefix = "hf_"}),
                  Optional(field::kEndpoint, "Endpoint used to connect to HuggingFace CLI",
                           {.Classes = kAlnum | kSymbols}),
                  Optional(field::kAPIURL, "HF Inference Endpoint used to connect to HuggingFace CLI",
                           {.Classes = kAlnum | kSymbols}),
              },
          .DocsURL = "https://huggingface.co/docs/hub/security-tokens",
          .ManagementURL = "https://huggingface.co/settings/tokens",
          .Importer = TryAll({TryEnvVarPair(env), TryTokenFile("~/.cache/huggingface/token", field::kUserAccessToken)}),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"hf"},
          .Name = "HuggingFace CLI",
          .Uses = Uses(credential::kAPIToken),
          .DocsURL = "https://huggingface.co/docs/huggingface_hub/quick-start",
          .NeedsAuth = IfAll({
              NotForHelpOrVersion(),
              NotWithoutArgs(),
              NotWhenContainsArgs({"auth", "login"}),
              NotWhenContainsArgs({"auth", "logout"}),
          }),
      }},
  };
}

}  // namespace qx::catalog
