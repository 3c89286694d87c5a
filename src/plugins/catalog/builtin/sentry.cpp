#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Sentry() {
  const sdk::EnvTable env = {
      {"SENTRY_AUTH_TOKEN", field::kToken},
      {"SENTRY_ORG", field::kOrganization},
      {"SENTRY_PROJECT", field::kProject},
      {"SENTRY_URL", field::kURL},
  };
  const Keys keys = {
      {field::kToken, "token"},
      {field::kOrganization, "org"},
      {field::kProject, "project"},
      {field::kURL, "url"},
  };
  return {
      .Name = "sentry",
      .Platform = {"Sentry", "https://sentry.io"},
      .Credentials = {{
          .Name = credential::kAuthToken,
          .Fields =
              {
                  Secret(field::kToken, "Token used to authenticate to Sentry.",
                         {.Length = 64, .Classes = kLower | kDigits}),
                  Optional(field::kOrganization, "The slug of the organization to use for commands."),
                  Optional(field::kProject, "The slug of the project to use for commands."),
                  Optional(field::kURL,
                           "The URL to use to connect to Sentry. Defaults to https://sentry.io/ and can be overridden "
                           "for self-hosted instances."),
              },
          .DocsURL = "https://docs.sentry.io/api/auth/",
          .ManagementURL = "https://sentry.io/settings/account/api/auth-tokens/",
          .Importer = TryAll({TryEnvVarPair(env), TryMergedSections("~/.sentryclirc", ParseINI, keys)}),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"sentry-cli"},
          .Name = "Sentry CLI",
          .Uses = Uses(credential::kAuthToken),
          .DocsURL = "https://docs.sentry.io/cli/",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWhenContainsAny({"--auth-token", "--api-key"})}),
      }},
  };
}

}  // namespace qx::catalog
