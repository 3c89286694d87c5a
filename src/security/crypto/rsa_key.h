#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"
#include "security/crypto/message.h"
#include "security/jwk/jwk.h"

namespace qx::crypto {

struct Fingerprint {
  std::string Data;
  std::string Kind;
  std::string KID;
  std::vector<std::string> Uses;
  std::string Legible;  // eight groups of six hexadecimal digits
  std::string OwnerUUID;

  static void Describe(auto& self, auto& field) {
    field("kty", self.Kind);
    field("kid", self.KID);
    field("keyOps", self.Uses);
    field("legible", self.Legible);
    field("owner", self.OwnerUUID);
  }
};

Fingerprint NewRSAFingerprint(std::string_view exponent, std::string_view modulus, std::vector<std::string> uses = {});

struct RSAPublicKey : EncryptorV1, EncryptorV2 {
  std::string Alg;  // kRSAOAEP (SHA-1) or kRSAOAEP256
  std::string KID;
  bool Ext = false;
  std::vector<std::string> KeyOps;
  std::string Kty;
  std::string E;  // big-endian bytes
  std::string N;

  jwk::RSAPublicKey JWK() const;
  crypto::Fingerprint Fingerprint() const { return NewRSAFingerprint(E, N); }

  // Holds at most 214 bytes under a 2048-bit key; EncryptV2 has no such limit.
  Result<JweB> EncryptV1(std::string_view plaintext) const override;
  Result<Jwe> EncryptV2(std::string_view plaintext) const override;
  const std::string& KeyID() const override { return KID; }
};

// Loading only decodes; the key is set up at its first decryption, once for all its copies.
class RSAPrivateKey final : public RSAPublicKey, public Decryptor {
 public:
  // A 2048-bit kRSAOAEP key.
  static Result<RSAPrivateKey> Generate(std::string_view kid);

  jwk::RSAPrivateKey JWK() const;
  RSAPublicKey PubKey() const;

  Result<std::string> DecryptV1(const JweB& message) const override;
  Result<std::string> DecryptV2(const Jwe& message) const override;
  const std::string& KeyID() const override { return KID; }

 private:
  friend Result<RSAPrivateKey> RSAPrivateKeyFromJWK(const jwk::RSAPrivateKey& record);
  struct Secret;

  Status checkCanDecrypt() const;
  Result<std::string> decrypt(std::string_view encodedCiphertext) const;

  std::shared_ptr<Secret> secret_;
};

// Neither checks that the numbers make a key.
Result<RSAPublicKey> RSAPublicKeyFromJWK(const jwk::RSAPublicKey& record);
Result<RSAPrivateKey> RSAPrivateKeyFromJWK(const jwk::RSAPrivateKey& record);

}  // namespace qx::crypto
