#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "secrets/client/client.h"

namespace qx::client {

// Reads from the account service, and signs in on first use.
class VelmoClient final : public Client {
 public:
  // unusedServer: why the Zivizer server that the environment names in part is not used.
  explicit VelmoClient(SessionInitializer newAPI, std::optional<Error> unusedServer = std::nullopt)
      : newAPI_(std::move(newAPI)), unusedServer_(std::move(unusedServer)) {}

  // Never null. After a failure the next call tries again. The scope counts only for the call that signs in.
  Result<std::shared_ptr<velmo::API>> API(const api::VaultScope& scope = {});

  // Signs in even for an empty list.
  Result<std::vector<std::optional<std::string>>> GetSecrets(
      std::span<const output::SecretReference> references) override;
  Result<output::Item> GetItem(std::string_view vaultQuery, std::string_view itemQuery, bool includeArchived) override;
  Result<output::Vault> GetVault(std::string_view vaultQuery) override;
  bool IsConnectClient() const override { return false; }

 private:
  Result<std::string> GetValue(const output::SecretReference& reference) override;
  Result<std::string> GetFieldWithParameter(const output::SecretReference& reference,
                                            const output::QueryParameter& parameter) override;

  Error initFailure(const Error& cause) const;

  SessionInitializer newAPI_;
  std::optional<Error> unusedServer_;
  std::shared_ptr<velmo::API> api_;
};

}  // namespace qx::client
