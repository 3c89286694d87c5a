#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Twilio() {
  const sdk::EnvTable env = {
      {"TWILIO_ACCOUNT_SID", field::kAccountSID},
      {"TWILIO_API_KEY", field::kAPIKey},
      {"TWILIO_API_SECRET", field::kAPISecret},
  };
  const Keys keys = {{field::kAccountSID, "accountSid"}, {field::kAPIKey, "apiKey"}, {field::kAPISecret, "apiSecret"}};
  return {
      .Name = "twilio",
      .Platform = {"Twilio", "https://www.twilio.com"},
      .Credentials = {{
          .Name = credential::kAPIKey,
          .Fields =
              {
                  Plain(field::kAccountSID, "Account SID used to authenticate to Twilio.",
                        {.Length = 34, .Classes = kAlnum, .Prefix = "AC"}),
                  Secret(field::kAPIKey, "API Key used to authenticate to Twilio.",
                         {.Length = 34, .Classes = kAlnum, .Prefix = "SK"}),
                  Secret(field::kAPISecret, "API Secret used to authenticate to Twilio.",
                         {.Length = 32, .Classes = kAlnum}),
                  Optional(field::kRegion, "The region to use for this API Key."),
              },
          .DocsURL = "https://www.twilio.com/docs/glossary/what-is-an-api-key",
          .ManagementURL = "https://console.twilio.com/us1/account/keys-credentials/api-keys",
          .Importer = TryAll({
              TryEnvVarPair(env),
              TryProfiles("~/.twilio-cli/config.json", ParseJSON, {.In = "profiles", .WholeNames = true}, keys),
          }),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"twilio"},
          .Name = "Twilio CLI",
          .Uses = Uses(credential::kAPIKey),
          .DocsURL = "https://www.twilio.com/docs/twilio-cli",
          .NeedsAuth = NotForHelpOrVersion(),
      }},
  };
}

}  // namespace qx::catalog
