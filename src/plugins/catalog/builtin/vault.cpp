#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Vault() {
  const sdk::EnvTable env = {
      {"VAULT_TOKEN", field::kToken}, {"VAULT_ADDR", field::kAddress}, {"VAULT_NAMESPACE", field::kNamespace}};
  return {
      .Name = "vault",
      .Platform = {"HashiCorp Vault", "https://www.vaultproject.io"},
      .Credentials = {{
          .Name = credential::kAuthToken,
          .Fields =
              {
                  Secret(field::kToken, "Token used to authenticate to HashiCorp Vault."),
                  Optional(field::kAddress, "Default address of the Vault server to use for this auth token."),
                  Optional(field::kNamespace, "Default namespace to use for this auth token."),
              },
          .DocsURL = "https://developer.hashicorp.com/vault/docs/concepts/tokens",
          .Importer = TryEnvVarPair(env),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"vault"},
          .Name = "Vault CLI",
          .Uses = Uses(credential::kAuthToken),
          .DocsURL = "https://developer.hashicorp.com/vault/docs/commands",
          .NeedsAuth = NotForHelpOrVersion(),
      }},
  };
}

}  // namespace qx::catalog
