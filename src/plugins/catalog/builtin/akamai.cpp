#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Akamai() {
  const Keys keys = {
      {field::kClientSecret, "client_secret"},
      {field::kHost, "host"},
      {field::kAccessToken, "access_token"},
      {field::kClientToken, "client_token"},
  };
  return {
      .Name = "akamai",
      .Platform = {"Akamai", "https://www.akamai.com"},
      .Credentials = {{
          .Name = credential::kAPIClientCredentials,
          .Fields =
              {
                  Secret(field::kClientSecret, "Client Secret used to authenticate to Akamai.",
                         {.Length = 44, .Classes = kAlnum | kSymbols}),
                  Plain(field::kHost, "Hostname used to authenticate to Akamai APIs.",
                        {.Length = 58, .Classes = kLower | kDigits, .Specific = "-."}),
                  Plain(field::kAccessToken, "Access Token used to authenticate to Akamai.",
                        {.Length = 38, .Classes = kLower | kDigits, .Specific = "-"}),
                  Plain(field::kClientToken, "Client Token used to authenticate to Akamai.",
                        {.Length = 38, .Classes = kLower | kDigits, .Specific = "-"}),
              },
          .DocsURL = "https://techdocs.akamai.com/developer/docs/set-up-authentication-credentials",
          .ManagementURL = "https://control.akamai.com/apps/identity-management/#/tabs/users/list",
          .Importer = TryProfiles("~/.edgerc", ParseINI, {}, keys),
          .DefaultProvisioner = TempFile(INIFile("Akamai", "default", keys),
                                         {.Filename = ".edgerc",
                                          .SetPathAsEnvVar = "EDGERC",
                                          .AddArgs = {"--edgerc", "{{ .Path }}", "--section", "default"}}),
      }},
      .Executables = {{
          .Runs = {"akamai"},
          .Name = "Akamai CLI",
          .Uses = Uses(credential::kAPIClientCredentials),
          .DocsURL = "https://techdocs.akamai.com/developer/docs/about-clis",
          .NeedsAuth = IfAll({
              NotForHelpOrVersion(),
              NotWithoutArgs(),
              NotWhenContainsAny({"config", "install", "get", "list", "search", "uninstall", "update", "upgrade"}),
          }),
      }},
  };
}

}  // namespace qx::catalog
