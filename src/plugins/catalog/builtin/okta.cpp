#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Okta() {
  const sdk::EnvTable env = {{"OKTA_CLIENT_TOKEN", field::kToken}, {"OKTA_CLIENT_ORGURL", field::kOrgURL}};
  return {
      .Name = "okta",
      .Platform = {"Okta", "https://www.okta.com"},
      .Credentials = {{
          .Name = credential::kAPIToken,
          .Fields =
              {
                  Secret(field::kToken, "Token used to authenticate to Okta.", {.Length = 42, .Classes = kAlnum}),
                  Plain(field::kOrgURL, "URL of the Okta organization to authenticate to."),
              },
          .DocsURL = "https://developer.okta.com/docs/guides/create-an-api-token/main/",
          .Importer = TryAll({
              TryEnvVarPair(env),
              TryConfigFile("~/.okta/okta.yaml", ParseYAML,
                            {{field::kToken, "okta/client/token", IfEmpty::kOmit},
                             {field::kOrgURL, "okta/client/orgUrl", IfEmpty::kOmit}}),
          }),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"okta"},
          .Name = "Okta CLI",
          .Uses = Uses(credential::kAPIToken),
          .DocsURL = "https://cli.okta.com",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs()}),
      }},
  };
}

}  // namespace qx::catalog
