#pragma once

#include <string_view>
#include <variant>
#include <vector>

#include "records/local/vault.h"
#include "records/model/group.h"
#include "records/model/user.h"
#include "terminal/output/vault.h"
#include "velmo/velmo.h"

namespace qx::command {

// The user or group whose access to a vault is changed. It refers to the API.
class VaultAccessor {
 public:
  // The type is one of model::accessor_type.
  static Result<VaultAccessor> Find(velmo::API& api, std::string_view type, std::string_view query);

  std::string_view UUID() const;
  // On all vaults, as they were when the accessor was found.
  const std::vector<model::VaultAccess>& Entries() const;
  // Owners and external account managers keep the right to manage a vault for as long as they are on it.
  bool AlwaysManages() const;

  Status Add(const local::DecryptedVault& vault, uint64_t acl) const;
  Status Update(const model::VaultInfo& vault, uint64_t acl) const;
  Status Remove(const model::VaultInfo& vault) const;

  output::VaultAccess Report(const local::DecryptedVault& vault, const std::vector<std::string>& permissions) const;

 private:
  using Record = std::variant<model::User, model::Group>;

  VaultAccessor(api::VaultAPI& vaults, Record record) : vaults_(vaults), record_(std::move(record)) {}

  const model::User* user() const { return std::get_if<model::User>(&record_); }
  const model::Group* group() const { return std::get_if<model::Group>(&record_); }

  api::VaultAPI& vaults_;
  Record record_;
};

}  // namespace qx::command
