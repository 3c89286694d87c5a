#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result/result.h"
#include "secrets/refsyntax/resolve.h"
#include "terminal/output/item.h"
#include "terminal/output/vault.h"
#include "velmo/api/vault_scope.h"

namespace qx::velmo {
class API;
}

namespace qx::client {

// Reads secrets from the account service or from a Zivizer server. For one thread.
class Client : public refsyntax::SecretReader {
 public:
  // The field's value or the file's content; with a query parameter, what that selects.
  Result<std::string> GetSecret(const output::SecretReference& reference) final;

  // A Zivizer server has no archived items.
  virtual Result<output::Item> GetItem(std::string_view vaultQuery, std::string_view itemQuery,
                                       bool includeArchived) = 0;
  virtual Result<output::Vault> GetVault(std::string_view vaultQuery) = 0;

  // When false, this is a VelmoClient.
  virtual bool IsConnectClient() const = 0;

 private:
  virtual Result<std::string> GetValue(const output::SecretReference& reference) = 0;
  virtual Result<std::string> GetFieldWithParameter(const output::SecretReference& reference,
                                                    const output::QueryParameter& parameter) = 0;
};

// Signs in, for lookups in the vaults of that scope.
using SessionInitializer = std::function<Result<std::shared_ptr<velmo::API>>(const api::VaultScope& scope)>;

// The Zivizer backend when the environment names a server and a token, else the account service's. Nothing is sent yet.
std::unique_ptr<Client> NewClient(SessionInitializer newAPI);

}  // namespace qx::client
