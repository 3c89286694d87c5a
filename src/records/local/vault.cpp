/*
 * Opens vaults that arrive encrypted, and makes new ones. Opening has two stages: a keyset unwraps
 * the vault key from an access entry, then that key decrypts the attributes. Going the other way,
 * the attributes are sealed again under the same key, and an access entry is made by encrypting
 * the vault key to an accessor's public key. A failure at any step returns at once through QX_TRY,
 * so a caller gets a fully opened vault or an error.
 */
#include "records/local/vault.h"

#include "base/list/list.h"
#include "base/task/pool.h"
#include "core/uuid/uuid.h"
#include "records/model/user.h"
#include "security/crypto/keyset.h"
#include "security/crypto/openings.h"
#include "security/keygen/keygen.h"

namespace qx::local {
namespace {

// The low 32 bits are set and the upper 32 stay clear, although the type has 64.
constexpr uint64_t kAllClients = 0xFFFFFFFF;

Result<crypto::SymmetricKey> openVaultKey(const crypto::JweB& message, const crypto::Keyset& keyset,
                                          crypto::Openings* openings) {
  // DecryptVaults passes no openings, so its threads take this plain path.
  if (openings == nullptr) return crypto::DecryptSymmetricKey(message, keyset);
  return crypto::DecryptSymmetricKey(message, crypto::Remembering(keyset, *openings));
}

// The first entry whose keyset the lookup returns decides the outcome: if decryption fails there,
// later entries are not tried. A null keyset only moves the search on, while a failed lookup ends
// it. With a combined entry under k1 and access entries under k2 and k3, a caller who holds only
// k3 causes three lookups and opens the last entry.
Result<crypto::SymmetricKey> decryptedKeyForVault(const KeysetLookup& lookup, const model::Vault& vault,
                                                  crypto::Openings* openings) {
  const auto& combined = vault.CombinedAccess;
  if (combined) {
    const auto keyset = QX_TRY(lookup(combined->EncVaultKey.KID));
    if (keyset) return openVaultKey(combined->EncVaultKey, *keyset, openings);
  }
  for (const model::VaultAccess& access : vault.Access) {
    const auto keyset = QX_TRY(lookup(access.EncryptedBy));
    if (keyset) return openVaultKey(access.EncVaultKey, *keyset, openings);
  }
  // Reached only when no keyset was found. The message names the combined entry's key ID even
  // though the access entries were tried as well.
  if (combined) return Fail("keyset {} for vault {} not found", combined->EncVaultKey.KID, vault.UUID);
  return Fail("encKey not found for vault {}", vault.UUID);
}

Result<VaultAttrs> decryptedAttrsForVault(const crypto::SymmetricKey& key, const model::Vault& vault) {
  // Missing attributes are an error, not a vault with empty attributes.
  if (!vault.EncAttrs) return crypto::ErrMissingMessage;
  return json::Decode<VaultAttrs>(QX_TRY(key.DecryptV1(*vault.EncAttrs)));
}

// One template serves users and groups because it reads just PubKey and UUID. The parsed key goes
// behind a shared pointer, so the descriptor stays usable after the accessor is gone.
Result<VaultAccessDescriptor> describeAccess(std::string_view accessorType, const auto& accessor, uint64_t acl) {
  if (!accessor.PubKey) return Fail("{0} pubKey is nil, {0} must be fetched with AttrPubkey", accessorType);
  auto key = std::make_shared<crypto::RSAPublicKey>(QX_TRY(crypto::RSAPublicKeyFromJWK(*accessor.PubKey)));
  return NewVaultAccessDescriptor(accessorType, accessor.UUID, acl, std::move(key));
}

// Takes only the accessor and the ACL from the descriptor's entry; NewVaultAccess fills in the
// rest. The encryptor is dereferenced here and must not be null.
Result<model::VaultAccess> completeVaultAccess(const DecryptedVault& vault, const VaultAccessDescriptor& descriptor) {
  const model::VaultAccess& access = descriptor.Access;
  return vault.NewVaultAccess(access.AccessorType, access.AccessorUUID, access.ACL, *descriptor.Encryptor);
}

}  // namespace

VaultAccessDescriptor NewVaultAccessDescriptor(std::string_view accessorType, std::string_view accessorUUID,
                                               uint64_t acl, std::shared_ptr<const crypto::EncryptorV1> encryptor) {
  return {.Access = {.AccessorType = std::string(accessorType), .AccessorUUID = std::string(accessorUUID), .ACL = acl},
          .Encryptor = std::move(encryptor)};
}

Result<VaultAccessDescriptor> NewUserVaultAccessDescriptor(const model::User& user, uint64_t acl) {
  return describeAccess(model::accessor_type::kUser, user, acl);
}

Result<VaultAccessDescriptor> NewGroupVaultAccessDescriptor(const model::Group& group, uint64_t acl) {
  return describeAccess(model::accessor_type::kGroup, group, acl);
}

Result<model::Vault> DecryptedVault::Encrypt() const {
  // The vault key is used as it is, not replaced, so access entries made earlier still open the
  // vault.
  auto attrs = QX_TRY(Key.EncryptV1(json::Encode(Attrs)));
  return model::Vault{*this, std::move(attrs)};
}

// EncryptedBy gets the encryptor's key ID. That is the value which decryptedKeyForVault later
// hands to the lookup and MyVaultAccess compares with keyset UUIDs, so the two sides must agree on
// it.
Result<model::VaultAccess> DecryptedVault::NewVaultAccess(std::string_view accessorType, std::string_view accessorUUID,
                                                          uint64_t acl, const crypto::EncryptorV1& encryptor) const {
  auto key = QX_TRY(EncryptVaultKeyWith(encryptor));
  return model::VaultAccess{
      .VaultUUID = UUID,
      .AccessorType = std::string(accessorType),
      .AccessorUUID = std::string(accessorUUID),
      .AccessVersion = 1,
      .ACL = acl,
      .VaultKeySN = 1,
      .EncryptedBy = encryptor.KeyID(),
      .EncVaultKey = std::move(key),
  };
}

// A user without a public key fails in the descriptor, before anything is encrypted.
Result<model::VaultAccess> DecryptedVault::NewUserVaultAccess(const model::User& user, uint64_t acl) const {
  return completeVaultAccess(*this, QX_TRY(NewUserVaultAccessDescriptor(user, acl)));
}

Result<model::VaultAccess> DecryptedVault::NewGroupVaultAccess(const model::Group& group, uint64_t acl) const {
  return completeVaultAccess(*this, QX_TRY(NewGroupVaultAccessDescriptor(group, acl)));
}

Result<crypto::JweB> DecryptedVault::EncryptVaultKeyWith(const crypto::EncryptorV1& encryptor) const {
  return crypto::EncryptSymmetricKey(Key, encryptor);
}

// The pointer leads into this vault, so it is valid only while the vault lives and its access
// entries are not changed.
const model::VaultAccess* DecryptedVault::MyVaultAccess(const std::vector<crypto::KeysetV1>& keysets) const {
  // The combined entry is returned without a comparison against the keysets.
  if (CombinedAccess) return &*CombinedAccess;
  for (const model::VaultAccess& access : Access) {
    if (list::Contains(keysets, access.EncryptedBy, &crypto::KeysetV1::UUID)) return &access;
  }
  return nullptr;
}

void DecryptedVault::UpdateVaultDisplayName(std::string_view accountType) {
  // Other vault types keep the name that was decrypted. The change is in memory until Encrypt is
  // called.
  if (Type == model::vault_type::kPersonal) Attrs.Name = model::PersonalVaultName(accountType);
}

Result<DecryptedVault> DecryptVault(const KeysetLookup& lookup, const model::Vault& vault, crypto::Openings* openings) {
  auto key = QX_TRY(decryptedKeyForVault(lookup, vault, openings));
  auto attrs = QX_TRY(decryptedAttrsForVault(key, vault));
  // The key is moved only now, since decrypting the attributes needed it.
  return DecryptedVault{vault, std::move(attrs), std::move(key)};
}

// There are never more workers than vaults: 8 cores and 3 vaults give 3 workers, 8 cores and 20
// vaults give 8.
Result<std::vector<DecryptedVault>> DecryptVaults(const std::vector<model::Vault>& vaults, const KeysetLookup& lookup) {
  // Each vault costs an RSA decryption. The threads that share a key make one more set of its blinding values between
  // them, which costs less than one decryption, so from two vaults on a thread each wins.
  const size_t workers = std::min(task::CoreCount(), vaults.size());
  return task::Map(vaults, workers, [&](const model::Vault& vault) { return DecryptVault(lookup, vault); });
}

Result<DecryptedVault> NewVault(std::string_view name, std::string_view type,
                                const std::vector<VaultAccessDescriptor>& descriptors) {
  const std::string id = QX_TRY(uuid::New()).Short();
  DecryptedVault vault = NewEmptyVault(id, keygen::GenerateSymmetric());
  // The type is kept both in the record and in the attributes that Encrypt seals; the name goes
  // into the attributes alone.
  vault.Type = vault.Attrs.Type = type;
  vault.Attrs.Name = name;
  // Each entry copies the vault's UUID and wraps its key, so both must be set before this loop.
  // One failing descriptor discards the whole vault.
  for (const VaultAccessDescriptor& descriptor : descriptors) {
    vault.Access.push_back(QX_TRY(completeVaultAccess(vault, descriptor)));
  }
  return vault;
}

DecryptedVault NewEmptyVault(std::string_view uuid, crypto::SymmetricKey key) {
  DecryptedVault vault;
  vault.UUID = vault.Attrs.UUID = uuid;
  // A single clock reading serves both fields, so a new vault has equal times.
  vault.CreatedAt = vault.UpdatedAt = time::Time::Now();
  vault.AttrVersion = vault.ContentVersion = 1;
  vault.ClientAccess = kAllClients;
  vault.Key = std::move(key);
  return vault;
}

}  // namespace qx::local
