#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/local/vault.h"
#include "records/model/attributes.h"
#include "records/model/permissions.h"
#include "velmo/api/hub.h"
#include "velmo/endpoint/vaults.h"

namespace qx::api {

// A permission that every vault has. Asking for it lists all vaults with their combined access, past the cache.
inline constexpr char kAnyPermission[] = "";

// The core error, with code 404, for a vault that the service does not know.
Error VaultNotFound();

// Whether the account's administrators may manage a new vault.
enum class AdminManageOption : uint8_t { kAccountDefault, kAllow, kDeny };

class VaultAPI final : public Resource {
 public:
  using Attributes = std::vector<model::VaultAttribute>;
  using Permissions = std::vector<model::VaultPermission>;

  using Resource::Resource;

  // The vaults on which the user has all of the permissions. With neither filter nor permissions, those whose items
  // the user may view; only that list comes from the cache. One vault that does not open fails a decrypted list.
  Result<std::vector<model::Vault>> GetAllEncrypted(const endpoint::VaultsFilter& filter = {},
                                                    Permissions permissions = {}) const;
  Result<std::vector<local::DecryptedVault>> GetAll(const Permissions& permissions = {}) const;
  Result<std::vector<local::DecryptedVault>> GetByGroup(const model::Group& group,
                                                        const Permissions& permissions = {}) const;

  // The user's own vaults, then those that only the user's memberships add.
  Result<std::vector<local::DecryptedVault>> GetByUser(const model::User& user,
                                                       const Permissions& permissions = {}) const;

  // Nothing for a vault that the service does not know; an error for one that lacks a permission. Asking for attributes
  // bypasses the cache.
  Result<std::optional<model::Vault>> GetByUUIDEncrypted(std::string_view uuid, Attributes attributes = {},
                                                         const Permissions& permissions = {}) const;
  Result<std::optional<local::DecryptedVault>> GetByUUID(std::string_view uuid, Attributes attributes = {},
                                                         const Permissions& permissions = {}) const;

  // GetByUUID for a vault that has to be there: fails with VaultNotFound.
  Result<local::DecryptedVault> GetExisting(std::string_view uuid) const;

  // The same past the cache, which does not learn of what others write while this process runs.
  Result<local::DecryptedVault> Reload(std::string_view uuid) const;

  // The personal vault of a user who is being provisioned.
  Result<local::DecryptedVault> GetTransferPersonal(std::string_view userUUID) const;

  // With the signed-in user's keysets.
  Result<local::DecryptedVault> Decrypt(const model::Vault& vault) const;
  Result<std::vector<local::DecryptedVault>> Decrypt(const std::vector<model::Vault>& vaults) const;

  // These leave the cache alone: the next process sees the change in the overview's versions.
  Status Delete(const model::VaultInfo& vault) const;
  Status UpdateAttributes(const model::Vault& vault) const;
  Status ChangeFarwendMode(std::string_view uuid, bool enable) const;

  // A vault for the signed-in user and the groups that the service asks for, as it was sent. Without a keyword it gets
  // a random icon.
  Result<model::Vault> Create(std::string_view name, std::string_view description, std::string_view iconKeyword,
                              AdminManageOption admins) const;
  // Gives the image's ID, for a vault's avatar.
  Result<std::string> UploadIcon(std::string_view keyword) const;

  // The rights are sent as they are. An accessor to be added must have been fetched with its public key.
  Result<model::VaultAccess> AddUserAccess(const model::User& user, const local::DecryptedVault& vault,
                                           uint64_t acl) const;
  Result<model::VaultAccess> AddGroupAccess(const model::Group& group, const local::DecryptedVault& vault,
                                            uint64_t acl) const;
  Status UpdateUserAccess(const model::User& user, const model::VaultInfo& vault, uint64_t acl) const;
  Status UpdateGroupAccess(const model::Group& group, const model::VaultInfo& vault, uint64_t acl) const;
  Status RemoveUserAccess(const model::User& user, const model::VaultInfo& vault) const;
  Status RemoveGroup(const model::Group& group, const model::VaultInfo& vault) const;

 private:
  local::KeysetLookup keysetLookup() const;
  Result<std::optional<model::Vault>> fetch(std::string_view uuid, const Attributes& attributes) const;
  Status sendChange(endpoint::Endpoint route) const;
};

}  // namespace qx::api
