#pragma once

#include "plugins/sdk/schema/plugin.h"
#include "records/local/item.h"
#include "terminal/qxio/io.h"

namespace qx::velmo {
class API;
}

namespace qx::setup {

// Replaces a field by one of the credential field's name and secrecy, with the same value.
class FieldRenaming final : public local::FieldModification {
 public:
  FieldRenaming(decryptedvaultitem::ItemField from, schema::CredentialField to)
      : from_(std::move(from)), to_(std::move(to)) {}

  // Fails rather than lose a value: one that is no text, or that of another field which answers to the new name.
  Status Apply(local::DecryptedVaultItem& item) const override;
  double GetPasswordEntropy() const override { return 0; }

 private:
  decryptedvaultitem::ItemField from_;
  schema::CredentialField to_;
};

// Asks which of the item's fields stand for those that the type misses. It changes nothing.
Result<std::vector<FieldRenaming>> PromptForRenamingFields(const local::DecryptedVaultItem& item, const qxio::IO& io,
                                                           const schema::CredentialType& type);

// Has the user rename fields until the item fits, and tells whether it changed. The account is not changed.
Result<bool> MakeItemCompliant(local::DecryptedVaultItem& item, const qxio::IO& io, const schema::CredentialType& type);
// Saves an item that was made to fit, and says so.
Status SaveCompliantItem(local::DecryptedVaultItem& item, const qxio::IO& io, velmo::API& api,
                         std::string_view executableName);

// Has the user rename fields, and saves the item once it fits. An item that fits already is left alone.
Status EnforceItemCompliance(local::DecryptedVaultItem& item, const qxio::IO& io, velmo::API& api,
                             std::string_view executableName, const schema::CredentialType& type);

}  // namespace qx::setup
