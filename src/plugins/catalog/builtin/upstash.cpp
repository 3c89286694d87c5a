#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Upstash() {
  const sdk::EnvTable env = {{"UPSTASH_API_KEY", field::kAPIKey}, {"UPSTASH_EMAIL", field::kEmail}};
  return {
      .Name = "upstash",
      .Platform = {"Upstash", "https://upstash.com"},
      .Credentials = {{
          .Name = credential::kAPIKey,
          .Fields =
              {
                  Secret(field::kAPIKey, "API Key used to authenticate to Upstash.",
                         {.Length = 36, .Classes = kLower | kDigits | kSymbols}),
                  Plain(field::kEmail, "Email used to authenticate to Upstash.", {.Classes = kAlnum | kSymbols}),
              },
          .DocsURL = "https://upstash.com/docs/devops/developer-api/introduction#create-an-api-key",
          .ManagementURL = "https://console.upstash.com/account/api",
          .Importer = TryAll({
              TryEnvVarPair(env),
              TryConfigFile("~/.upstash.json", ParseJSON,
                            {{field::kAPIKey, "apiKey", IfEmpty::kKeep}, {field::kEmail, "email", IfEmpty::kKeep}}),
          }),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"upstash"},
          .Name = "Upstash CLI",
          .Uses = Uses(credential::kAPIKey),
          .DocsURL = "https://github.com/upstash/cli",
          .NeedsAuth = IfAll({
              NotForHelpOrVersion(),
              NotWithoutArgs(),
              NotWhenContainsAny({"--config", "-c", "auth"}),
          }),
      }},
  };
}

}  // namespace qx::catalog
