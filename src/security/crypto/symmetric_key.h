#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"
#include "security/crypto/message.h"
#include "security/crypto/secret_bytes.h"
#include "security/jwk/jwk.h"

namespace qx::crypto {

// An AES-GCM key. Its length picks the variant; Alg is only the label that its messages carry. Like every working key
// it has no JSON form but that of its JWK.
struct SymmetricKey final : EncryptorV1, DecryptorV1 {
  std::string Alg;
  std::string KID;
  SecretBytes Key;
  std::vector<std::string> KeyOps;
  bool Ext = false;
  std::string Kty;

  jwk::SymmetricKey JWK() const;

  Result<JweB> EncryptV1(std::string_view plaintext) const override;
  Result<std::string> DecryptV1(const JweB& message) const override;
  const std::string& KeyID() const override { return KID; }

  // For files, which skip the base64 of a message. DecryptRaw works in place: move a large buffer in.
  struct Sealed {
    std::string Ciphertext;  // ends with the tag
    std::string IV;
  };
  Result<Sealed> EncryptRaw(std::string_view plaintext) const;
  Result<std::string> DecryptRaw(std::string ciphertext, std::string_view iv) const;
};

// A key of the wrong length loads, and fails when it is used.
Result<SymmetricKey> SymmetricKeyFromJWK(const jwk::SymmetricKey& record);

// An "A256GCM" key for encrypting and decrypting.
SymmetricKey ImportRawSymmetricKey(std::string_view key, std::string_view kid);

// A key as a message that holds its JWK, and back. The plaintext in between is wiped.
Result<JweB> EncryptSymmetricKey(const SymmetricKey& key, const EncryptorV1& encryptor);
Result<SymmetricKey> DecryptSymmetricKey(const JweB& message, const DecryptorV1& decryptor);

}  // namespace qx::crypto
