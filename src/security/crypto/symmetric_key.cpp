/*
 * Seals and opens data with an AES-GCM key, either as raw bytes or as base64url messages, and
 * moves such keys in and out of JWK records. The message methods are wrappers that add labels and
 * encoding around the raw ones. A key can itself travel as the plaintext of a message under
 * another key.
 */
#include "security/crypto/symmetric_key.h"

#include "base/encoding/encoding.h"
#include "security/crypto/primitives.h"
#include "security/crypto/secret_record.h"
#include "security/random/random.h"

namespace qx::crypto {

jwk::SymmetricKey SymmetricKey::JWK() const {
  return {.Alg = Alg, .KID = KID, .K = base64::RawURLEncode(Key), .KeyOps = KeyOps, .Ext = Ext, .Kty = Kty};
}

Result<SymmetricKey::Sealed> SymmetricKey::EncryptRaw(std::string_view plaintext) const {
  // Each call needs a new nonce: repeating one under the same key breaks both the secrecy and the
  // authentication of GCM.
  std::string iv = random::NBytes(kGCMNonceSize);
  std::string ciphertext = QX_TRY(SealGCM(Key, iv, plaintext));
  return Sealed{std::move(ciphertext), std::move(iv)};
}

Result<std::string> SymmetricKey::DecryptRaw(std::string ciphertext, std::string_view iv) const {
  return OpenGCM(Key, iv, std::move(ciphertext));
}

Result<JweB> SymmetricKey::EncryptV1(std::string_view plaintext) const {
  const Sealed sealed = QX_TRY(EncryptRaw(plaintext));
  return JweB{
      .KID = KID,
      .Enc = Alg,
      .Cty = std::string(kContentType),
      .IV = base64::RawURLEncode(sealed.IV),
      .Data = base64::RawURLEncode(sealed.Ciphertext),
  };
}

Result<std::string> SymmetricKey::DecryptV1(const JweB& message) const {
  // The labels are compared before anything is decoded, so a wrong key gives a clear error instead
  // of a failed tag.
  if (message.KID != KID) {
    return Fail("attempting to decrypt message with KID {} using KID {}, client used wrong Key", message.KID, KID);
  }
  if (message.Enc != Alg) return Fail("wrong algorithm specified in message: expected {}, got {}", Alg, message.Enc);
  std::string ciphertext = QX_TRY(base64::RelaxedBase64URLDecodeString(message.Data));
  const std::string iv = QX_TRY(base64::RelaxedBase64URLDecodeString(message.IV));
  return DecryptRaw(std::move(ciphertext), iv);
}

Result<SymmetricKey> SymmetricKeyFromJWK(const jwk::SymmetricKey& record) {
  const SecretBytes bytes = QX_TRY(DecodeSecret(record.K));
  // Import fills in defaults, which the record then overrides. Alg, Ext and Kty are taken even
  // when empty; KeyOps keeps its default if the record lists none.
  SymmetricKey key = ImportRawSymmetricKey(bytes, record.KID);
  key.Alg = record.Alg;
  key.Ext = record.Ext;
  key.Kty = record.Kty;
  if (!record.KeyOps.empty()) key.KeyOps = record.KeyOps;
  return key;
}

SymmetricKey ImportRawSymmetricKey(std::string_view key, std::string_view kid) {
  SymmetricKey imported;
  imported.Alg = kA256GCM;
  imported.KID = kid;
  imported.Key = SecretBytes(key);
  imported.KeyOps = {"encrypt", "decrypt"};
  imported.Ext = true;
  imported.Kty = "oct";
  return imported;
}

Result<JweB> EncryptSymmetricKey(const SymmetricKey& key, const EncryptorV1& encryptor) {
  // The encoded JWK is a temporary that lives until EncryptV1 returns, and its destructor then
  // wipes it.
  return encryptor.EncryptV1(EncodeSecretRecord(key.JWK()));
}

Result<SymmetricKey> DecryptSymmetricKey(const JweB& message, const DecryptorV1& decryptor) {
  return LoadSecretRecord<jwk::SymmetricKey>(decryptor.DecryptV1(message), SymmetricKeyFromJWK);
}

}  // namespace qx::crypto
