#include "records/decryptedvaultitem/ssh_key.h"

namespace qx::decryptedvaultitem {
namespace {

ItemField derivedField(std::string name, std::string title, std::string value) {
  return {
      .Name = std::move(name),
      .Title = std::move(title),
      .Type = FieldType::kString,
      .Value = std::move(value),
      .ReadOnly = true,
  };
}

}  // namespace

bool SSHKeyAttributes::IsEmpty() const {
  return PrivateKey.empty() && PublicKey.empty() && Fingerprint.empty() && KeyType.Type.empty() && KeyType.Length == 0;
}

std::optional<SSHKeyAttributes> SSHKeyAttributesOf(const ItemField& field) {
  auto attributes = json::FromValue<SSHKeyAttributes>(field.AdditionalAttributes[kSSHKeyAttributesKey]);
  if (!attributes || attributes->IsEmpty()) return std::nullopt;
  return *std::move(attributes);
}

std::vector<ItemField> SSHKeyFieldToFields(ItemField field) {
  const auto attributes = field.Type == FieldType::kSSHKey ? SSHKeyAttributesOf(field) : std::nullopt;
  if (!attributes) return {std::move(field)};
  return {
      derivedField("public_key", "public key", attributes->PublicKey),
      derivedField("fingerprint", "fingerprint", attributes->Fingerprint),
      std::move(field),
      derivedField("key_type", "key type", attributes->KeyType.Type),
  };
}

}  // namespace qx::decryptedvaultitem
