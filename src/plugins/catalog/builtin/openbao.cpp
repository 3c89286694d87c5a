#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin OpenBao() {
  const sdk::EnvTable env = {
      {"BAO_TOKEN", field::kToken}, {"BAO_ADDR", field::kAddress}, {"BAO_NAMESPACE", field::kNamespace}};
  return {
      .Name = "openbao",
      .Platform = {"OpenBao", "https://openbao.org"},
      .Credentials = {{
          .Name = credential::kAuthToken,
          .Fields =
              {
                  Secret(field::kToken, "Token used to authenticate to OpenBao.", {.Classes = kAlnum}),
                  Optional(field::kAddress, "Default address of the Vault server to use for this auth token."),
                  Optional(field::kNamespace, "Default namespace to use for this auth token."),
              },
          .DocsURL = "https://openbao.org/docs/concepts/tokens/",
          .Importer = TryEnvVarPair(env),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"bao"},
          .Name = "OpenBao CLI",
          .Uses = Uses(credential::kAuthToken),
          .DocsURL = "https://openbao.org/docs/commands/",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs()}),
      }},
  };
}

}  // namespace qx::catalog
