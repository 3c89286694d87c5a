#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "peers/connect/client.h"
#include "secrets/client/client.h"

namespace qx::client {

// Reads from a Zivizer server. Unlike the account service's backend, it compares labels exactly, and a field without a
// value counts as missing.
class ConnectClient final : public Client {
 public:
  explicit ConnectClient(connect::Client server) : server_(std::move(server)) {}

  Result<std::vector<std::optional<std::string>>> GetSecrets(
      std::span<const output::SecretReference> references) override;
  Result<output::Item> GetItem(std::string_view vaultQuery, std::string_view itemQuery, bool includeArchived) override;
  Result<output::Vault> GetVault(std::string_view vaultQuery) override;
  bool IsConnectClient() const override { return true; }

 private:
  Result<std::string> GetValue(const output::SecretReference& reference) override;
  Result<std::string> GetFieldWithParameter(const output::SecretReference& reference,
                                            const output::QueryParameter& parameter) override;

  Result<const torvane::Item*> fetch(std::string_view vaultQuery, std::string_view itemQuery);

  connect::Client server_;
  // By their two queries. References tend to share items, and each costs up to three requests.
  std::map<std::pair<std::string, std::string>, torvane::Item> fetched_;
};

}  // namespace qx::client
