/*
 * Describes the LocalStack CLI to the catalog: one auth token, read from and handed over through
 * the same environment variable.
 */
#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin LocalStack() {
  const sdk::EnvTable env = {{"LOCALSTACK_AUTH_TOKEN", field::kAuthToken}};
  // The character classes cover letters and digits, so the hyphen has to be allowed separately;
  // the "ls-" prefix already contains one. Commands with "auth" manage the token themselves and
  // therefore run without it.
  return {
      .Name = "localstack",
      .Platform = {"LocalStack", "https://www.localstack.cloud"},
      .Credentials = {{
          .Name = credential::kAuthToken,
          .Fields = {Secret(field::kAuthToken, "Auth token used to authenticate to LocalStack.",
                            {.Length = 39, .Classes = kAlnum, .Specific = "-", .Prefix = "ls-"})},
          .DocsURL = "https://docs.localstack.cloud/getting-started/auth-token/",
          .ManagementURL = "https://app.localstack.cloud/workspace/auth-token",
          .Importer = TryEnvVarPair(env),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"localstack"},
          .Name = "LocalStack CLI",
          .Uses = Uses(credential::kAuthToken),
          .DocsURL = "https://docs.localstack.cloud/getting-started/installation/#localstack-cli",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs(), NotWhenContainsArgs({"auth"})}),
      }},
  };
}

}  // namespace qx::catalog
