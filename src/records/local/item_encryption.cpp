/*
 * Turns the service's item record into a decrypted item and back, using the vault's key. The
 * members both forms share go through withIdentityOf, while details and overview are encrypted as
 * two separate JSON documents. Decrypting accepts a record without details but not one without an
 * overview; encrypting needs the details. Encrypting also renews the subtitle and rebuilds the
 * file references from the item's current content.
 */
#include "records/local/item.h"
#include "records/local/vault.h"
#include "records/model/item.h"

namespace qx::local {
namespace {

using decryptedvaultitem::DocumentAttributes;

// The part that the service's record and the decrypted item have in common, moved from a record that is given up.
template <class To, class From>
To withIdentityOf(From&& item) {
  // Each forward of the whole item moves only the member named after it, so the repeated forwards
  // do not disturb one another. An item passed as an lvalue is copied from and stays intact.
  return {
      .UUID = std::forward<From>(item).UUID,
      .TemplateUUID = std::forward<From>(item).TemplateUUID,
      .FaveIndex = item.FaveIndex,
      .Scope = std::forward<From>(item).Scope,
      .Trashed = std::forward<From>(item).Trashed,
      .CreatedAt = item.CreatedAt,
      .UpdatedAt = item.UpdatedAt,
      .ChangerUUID = std::forward<From>(item).ChangerUUID,
      .ItemVersion = item.ItemVersion,
  };
}

Result<model::FileReference> signReference(const DecryptedVaultItem& item, std::string_view fileID,
                                           const std::optional<decryptedvaultitem::FileKey>& signingKey) {
  if (!signingKey) return model::FileReferenceForFile(fileID, nullptr, item.UUID, item.ItemVersion);
  const crypto::SymmetricKey key = QX_TRY(crypto::SymmetricKeyFromJWK(*signingKey));
  return model::FileReferenceForFile(fileID, &key, item.UUID, item.ItemVersion);
}

Result<std::vector<model::FileReference>> fileReferences(const DecryptedVaultItem& item) {
  std::vector<model::FileReference> references;
  if (const auto& icons = item.Overview.Icons; icons && icons->Detail) {
    const decryptedvaultitem::VaultItemIconsDetails& icon = *icons->Detail;
    // An icon counts only with both a file ID and a signing key, whereas the files below are
    // referenced even without a key.
    if (!icon.FileID.empty() && icon.SigningKey)
      references.push_back(QX_TRY(signReference(item, icon.FileID, icon.SigningKey)));
  }
  for (const DocumentAttributes& file : QX_TRY(item.Files())) {
    references.push_back(QX_TRY(signReference(item, file.DocumentID, file.SigningKey)));
  }
  return references;
}

// The identity is taken first, and only the sealed documents are read from the record after it.
template <class Record>
Result<DecryptedVaultItem> decrypt(const DecryptedVault& vault, Record&& item) {
  auto decrypted = withIdentityOf<DecryptedVaultItem>(std::forward<Record>(item));
  decrypted.VaultUUID = vault.UUID;
  decrypted.VaultName = vault.Attrs.Name;
  if (item.EncDetails) {
    std::string details = QX_TRY(vault.Key.DecryptV1(*item.EncDetails));
    // The category is read from the new item, because the record's own may have been moved out by
    // now.
    decrypted.Details = QX_TRY(decryptedvaultitem::UnmarshalItemDetails(decrypted.TemplateUUID, std::move(details)));
  }
  if (!item.EncOverview) return crypto::ErrMissingMessage;
  std::string overview = QX_TRY(vault.Key.DecryptV1(*item.EncOverview));
  // Moved once, into its place: listings open every item.
  Result<decryptedvaultitem::VaultItemOverview> read = decryptedvaultitem::UnmarshalOverview(std::move(overview));
  if (!read) return read.error();
  decrypted.Overview = std::move(*read);
  return decrypted;
}

}  // namespace

Result<DecryptedVaultItem> DecryptedVault::DecryptVaultItem(const model::VaultItem& item) const {
  return decrypt(*this, item);
}

Result<DecryptedVaultItem> DecryptedVault::DecryptVaultItem(model::VaultItem&& item) const {
  return decrypt(*this, std::move(item));
}

Result<model::VaultItem> DecryptedVault::EncryptVaultItem(DecryptedVaultItem& item) const {
  if (!item.Details) return Fail("failed to encryptWithVaultKey, data is nil");
  // The subtitle is part of the overview, so it has to be renewed before the overview is encoded.
  // This changes the caller's item.
  item.UpdateSubtitle();
  auto encrypted = withIdentityOf<model::VaultItem>(item);
  encrypted.EncryptedBy = Key.KeyID();
  encrypted.EncOverview = QX_TRY(Key.EncryptV1(json::Encode(item.Overview)));
  encrypted.EncDetails = QX_TRY(Key.EncryptV1(json::Encode(*item.Details)));
  // A single file field whose value cannot be read as document attributes fails the whole
  // encryption.
  encrypted.FileReferences = QX_TRY(fileReferences(item));
  return encrypted;
}

}  // namespace qx::local
