#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Zendesk() {
  const sdk::EnvTable env = {
      {"ZENDESK_SUBDOMAIN", field::kSubdomain},
      {"ZENDESK_EMAIL", field::kEmail},
      {"ZENDESK_API_TOKEN", field::kToken},
  };
  return {
      .Name = "zendesk",
      .Platform = {"Zendesk", "https://www.zendesk.com"},
      .Credentials = {{
          .Name = credential::kAPIToken,
          .Fields =
              {
                  Plain(field::kSubdomain, "Subdomain of Zendesk account, often found in the account's URL.",
                        {.Classes = kAlnum | kSymbols}),
                  Plain(field::kEmail, "Email used to authenticate to Zendesk.", {.Classes = kAlnum | kSymbols}),
                  Secret(field::kToken, "API token used to authenticate to Zendesk.",
                         {.Length = 40, .Classes = kAlnum | kSymbols}),
              },
          .DocsURL = "https://developer.zendesk.com/api-reference/introduction/security-and-auth/#api-token",
          .Importer = TryEnvVarPair(env),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"zcli"},
          .Name = "Zendesk CLI",
          .Uses = Uses(credential::kAPIToken),
          .DocsURL = "https://developer.zendesk.com/documentation/apps/getting-started/using-zcli/",
          .NeedsAuth = IfAll({
              NotForHelpOrVersion(),
              NotWithoutArgs(),
              NotWhenContainsAny({"profiles", "login", "logout", "autocomplete", "apps:bump", "apps:clean", "apps:new",
                                  "apps:server"}),
          }),
      }},
  };
}

}  // namespace qx::catalog
