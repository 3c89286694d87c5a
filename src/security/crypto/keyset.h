#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"
#include "security/crypto/ecdsa_key.h"
#include "security/crypto/encrypted_keyset.h"
#include "security/crypto/message.h"
#include "security/crypto/rsa_key.h"
#include "security/crypto/symmetric_key.h"

// Open keysets. An account's keysets form a tree: the master unlock key encrypts the primary one, and each other one is
// encrypted to its parent's public key.
namespace qx::crypto {

// What both versions hold. A keyset always encrypts to its RSA key.
struct Keyset : Decryptor, EncryptorV1, EncryptorV2 {
  std::string UUID;
  uint32_t SN = 0;
  RSAPrivateKey EncryptionKeyPair;

  // This very keyset, if it is of that version.
  virtual Result<const KeysetV1*> AsV1() const = 0;
  virtual Result<const KeysetV2*> AsV2() const = 0;

  Result<JweB> EncryptV1(std::string_view plaintext) const override;
  Result<Jwe> EncryptV2(std::string_view plaintext) const override;
  Result<std::string> DecryptV1(const JweB& message) const override;
  Result<std::string> DecryptV2(const Jwe& message) const override;
  const std::string& KeyID() const override { return UUID; }
};

struct KeysetV2 final : Keyset {
  ECDSAPrivateKey SigningKeyPair;

  Result<const KeysetV1*> AsV1() const override;
  Result<const KeysetV2*> AsV2() const override { return this; }

  Result<EncryptedKeysetV2> EncryptSelf(const EncryptorV2& parent) const;
};

struct KeysetV1 final : Keyset {
  SymmetricKey SymKey;
  std::optional<ECDSAPrivateKey> SigningKeyPair;  // old keysets have none

  Result<const KeysetV1*> AsV1() const override { return this; }
  Result<const KeysetV2*> AsV2() const override;
  Result<KeysetV2> ToV2() const;

  // With the symmetric or the RSA key, as the message says.
  Result<std::string> DecryptV1(const JweB& message) const override;

  Result<EncryptedKeysetV1> EncryptSelf(const EncryptorV1& parent) const;
  crypto::Fingerprint Fingerprint() const { return EncryptionKeyPair.Fingerprint(); }
};

using Keysets = std::vector<std::shared_ptr<const Keyset>>;
using KeysetsV1 = std::vector<KeysetV1>;

// Null unless exactly one keyset has that id.
std::shared_ptr<const Keyset> KeysetWithKID(const Keysets& keysets, std::string_view kid);

// The first keyset with that id.
std::optional<KeysetV1> KeysetWithKID(const KeysetsV1& keysets, std::string_view kid);

}  // namespace qx::crypto
