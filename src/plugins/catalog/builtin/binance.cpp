/*
 * Describes Binance as a credential made of two secrets, a key and its API secret, that travel
 * together through one variable table from import to the environment of `binance-cli`.
 */
#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Binance() {
  // Both halves belong in one credential, since a key without its secret can't sign requests.
  const sdk::EnvTable env = {{"BINANCE_API_KEY", field::kAPIKey}, {"BINANCE_API_SECRET", field::kAPISecret}};
  // NeedsAuth has a third condition here that rules out listed words, and one of them is enough:
  // `binance-cli price` asks for no credential although it has an argument.
  return {
      .Name = "binance",
      .Platform = {"Binance", "https://www.binance.com"},
      .Credentials = {{
          .Name = credential::kAPIKey,
          .Fields =
              {
                  Secret(field::kAPIKey, "API Key used to authenticate to Binance.", {.Length = 64, .Classes = kAlnum}),
                  Secret(field::kAPISecret, "API Key secret used to authenticate to Binance.",
                         {.Length = 64, .Classes = kAlnum}),
              },
          .DocsURL = "https://github.com/binance/binance-cli",
          .ManagementURL = "https://www.binance.com/en/my/settings/api-management",
          .Importer = TryEnvVarPair(env),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"binance-cli"},
          .Name = "Binance CLI",
          .Uses = Uses(credential::kAPIKey),
          .DocsURL = "https://github.com/binance/binance-cli",
          .NeedsAuth = IfAll({
              NotForHelpOrVersion(),
              NotWithoutArgs(),
              NotWhenContainsAny({"t", "i", "book", "at", "k", "ap", "ticker", "price", "bt", "listen"}),
          }),
      }},
  };
}

}  // namespace qx::catalog
