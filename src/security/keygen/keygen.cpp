#include "security/keygen/keygen.h"

#include "base/encoding/encoding.h"
#include "core/uuid/uuid.h"
#include "security/crypto/primitives.h"
#include "security/random/random.h"

namespace qx::keygen {
namespace {

constexpr size_t kKeySize = 32;

Result<std::string> deriveUUID(std::string_view secret, std::string_view label) {
  return QX_TRY(uuid::NewFromBytes(crypto::HKDF(secret, "", label, 16))).Short();
}

}  // namespace

crypto::SymmetricKey GenerateSymmetric() { return GenerateSymmetricWithKID(random::ClientUUID()); }

crypto::SymmetricKey GenerateSymmetricWithKID(std::string_view kid) {
  return crypto::ImportRawSymmetricKey(crypto::SecretBytes::Random(kKeySize), kid);
}

Result<crypto::KeysetV1> GenerateKeysetV1() { return GenerateKeysetV1WithKID(random::ClientUUID()); }

Result<crypto::KeysetV1> GenerateKeysetV1WithKID(std::string_view kid) {
  crypto::KeysetV1 keyset;
  keyset.UUID = kid;
  keyset.SymKey = GenerateSymmetricWithKID(kid);
  keyset.EncryptionKeyPair = QX_TRY(crypto::RSAPrivateKey::Generate(kid));
  keyset.SigningKeyPair = QX_TRY(crypto::ECDSAPrivateKey::Generate(kid));
  return keyset;
}

Result<ShareSecrets> GenerateShareSecrets() { return DeriveShareSecrets(crypto::SecretBytes::Random(kKeySize)); }

Result<ShareSecrets> DeriveShareSecrets(std::string_view secret) {
  if (secret.size() != kKeySize) return Fail("secret too short");
  ShareSecrets secrets{.Secret = base64::RawURLEncode(secret)};
  secrets.UUID = QX_TRY(deriveUUID(secret, "share_item_uuid"));
  secrets.Token = QX_TRY(deriveUUID(secret, "share_item_token"));
  secrets.Key = crypto::HKDF(secret, "", "share_item_encryption_key", kKeySize);
  return secrets;
}

}  // namespace qx::keygen
