#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.h"
#include "base/result/result.h"
#include "records/model/vault.h"
#include "security/crypto/symmetric_key.h"

namespace qx::crypto {
class Openings;
struct Keyset;
struct KeysetV1;
}  // namespace qx::crypto

namespace qx::model {
struct Group;
struct User;
struct VaultItem;
}  // namespace qx::model

namespace qx::local {

struct DecryptedVaultItem;

struct VaultAttrs {
  std::string UUID;
  std::string Name;
  std::string Type;
  std::string Desc;
  std::string Color;
  std::string Avatar;

  static void Describe(auto& self, auto& field) {
    field("uuid", self.UUID);
    field("name", self.Name);
    field("type", self.Type);
    field("desc", self.Desc);
    field("color", self.Color, json::kOmitEmpty);
    field("avatar", self.Avatar, json::kOmitEmpty);
  }
};

// An access entry that still lacks its vault, and the key to which the vault key will be encrypted.
struct VaultAccessDescriptor {
  model::VaultAccess Access;
  std::shared_ptr<const crypto::EncryptorV1> Encryptor;
};

VaultAccessDescriptor NewVaultAccessDescriptor(std::string_view accessorType, std::string_view accessorUUID,
                                               uint64_t acl, std::shared_ptr<const crypto::EncryptorV1> encryptor);

// The user or group must have been fetched with its public key.
Result<VaultAccessDescriptor> NewUserVaultAccessDescriptor(const model::User& user, uint64_t acl);
Result<VaultAccessDescriptor> NewGroupVaultAccessDescriptor(const model::Group& group, uint64_t acl);

// A vault with its attributes in the clear and its key in hand. Its const operations are safe from any thread.
struct DecryptedVault : model::VaultInfo {
  VaultAttrs Attrs;
  crypto::SymmetricKey Key;

  Result<model::Vault> Encrypt() const;

  Result<DecryptedVaultItem> DecryptVaultItem(const model::VaultItem& item) const;
  // The same, taking over what the item shares with the record.
  Result<DecryptedVaultItem> DecryptVaultItem(model::VaultItem&& item) const;
  Result<model::VaultItem> EncryptVaultItem(DecryptedVaultItem& item) const;

  // New entries that let an accessor open this vault. They are not added to Access.
  Result<model::VaultAccess> NewVaultAccess(std::string_view accessorType, std::string_view accessorUUID, uint64_t acl,
                                            const crypto::EncryptorV1& encryptor) const;
  Result<model::VaultAccess> NewUserVaultAccess(const model::User& user, uint64_t acl) const;
  Result<model::VaultAccess> NewGroupVaultAccess(const model::Group& group, uint64_t acl) const;
  Result<crypto::JweB> EncryptVaultKeyWith(const crypto::EncryptorV1& encryptor) const;

  // The combined entry, else the first one that one of the keysets opens, else null.
  const model::VaultAccess* MyVaultAccess(const std::vector<crypto::KeysetV1>& keysets) const;

  // Gives a personal vault the name that it goes by in such an account.
  void UpdateVaultDisplayName(std::string_view accountType);
};

// The keyset of a key ID, or null when the caller does not hold it.
using KeysetLookup = std::function<Result<std::shared_ptr<const crypto::Keyset>>(std::string_view kid)>;

// With openings, the RSA decryption of the vault's key is taken from there when they hold it, and noted there else.
Result<DecryptedVault> DecryptVault(const KeysetLookup& lookup, const model::Vault& vault,
                                    crypto::Openings* openings = nullptr);

// All of them in their order, or the failure of the first that does not open. The lookup is called from several
// threads.
Result<std::vector<DecryptedVault>> DecryptVaults(const std::vector<model::Vault>& vaults, const KeysetLookup& lookup);

// A vault with a new ID and key, and one access entry for each descriptor.
Result<DecryptedVault> NewVault(std::string_view name, std::string_view type,
                                const std::vector<VaultAccessDescriptor>& descriptors);

// A vault at its first versions, without name, type or accessors.
DecryptedVault NewEmptyVault(std::string_view uuid, crypto::SymmetricKey key);

}  // namespace qx::local
