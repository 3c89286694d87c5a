#pragma once

#include <string>
#include <string_view>

#include "base/result/result.h"
#include "security/crypto/message.h"
#include "security/crypto/secret_key.h"
#include "security/crypto/symmetric_key.h"

namespace qx::crypto {

inline constexpr std::string_view kMUKKeyID = "mp";

// The derivations of the master unlock key and of SRP's x. Everything new uses the first, with kDefaultIterations.
inline constexpr std::string_view kPBES2gHS256 = "PBES2g-HS256";
inline constexpr std::string_view kPBES2HS256 = "PBES2-HS256";
inline constexpr int kDefaultIterations = 100'000;

// The master unlock key, which opens an account's primary keyset. Its messages carry its derivation parameters.
struct MUK final : EncryptorV1, DecryptorV1 {
  SymmetricKey Key;
  MUKParams Params;

  Result<JweB> EncryptV1(std::string_view plaintext) const override;
  Result<std::string> DecryptV1(const JweB& message) const override { return Key.DecryptV1(message); }
  const std::string& KeyID() const override { return Key.KID; }
};

// Slow on purpose. Wrong credentials give a wrong key, not an error. The e-mail address is lower-cased but, unlike for
// SRP, not trimmed.
Result<MUK> ComputeExistingMUK(std::string_view email, std::string_view password, const SecretKey& secretKey,
                               const MUKParams& params);
Result<MUK> GenerateNewMUK(std::string_view email, std::string_view password, const SecretKey& secretKey);

// A stored key, without parameters.
MUK MUKFromRawBytes(std::string_view key);

// A new salt: 16 random bytes as base64url.
std::string GenerateP2S();

}  // namespace qx::crypto
