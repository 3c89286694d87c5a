#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/decryptedvaultitem/field.h"
#include "security/sshgen/sshgen.h"

namespace qx::decryptedvaultitem {

// The name of the field that holds an SSH Key item's key, and the attribute of that field that describes the key.
inline constexpr std::string_view kPrivateKeyField = "private_key";
inline constexpr std::string_view kSSHKeyAttributesKey = "sshKeyAttributes";

struct SSHKeyType {
  std::string Type;    // "ed25519" or "rsa"
  int64_t Length = 0;  // bits of an RSA modulus

  static void Describe(auto& self, auto& field) {
    field("t", self.Type);
    field("c", self.Length);
  }
};

struct SSHKeyAttributes {
  std::string PrivateKey;  // PEM
  std::string PublicKey;   // a line of authorized_keys
  std::string Fingerprint;
  SSHKeyType KeyType;

  bool IsEmpty() const;

  static void Describe(auto& self, auto& field) {
    field("privateKey", self.PrivateKey);
    field("publicKey", self.PublicKey);
    field("fingerprint", self.Fingerprint);
    field("keyType", self.KeyType);
  }
};

// Nothing when the field has none, or they are malformed or empty.
std::optional<SSHKeyAttributes> SSHKeyAttributesOf(const ItemField& field);

// An SSH key field amid the read-only fields derived from it: public key, fingerprint, the field, key type. Any other
// field, and one without attributes, stays alone.
std::vector<ItemField> SSHKeyFieldToFields(ItemField field);

using sshgen::GetOpenSSHPrivateKey;

}  // namespace qx::decryptedvaultitem
