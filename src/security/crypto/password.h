#pragma once

#include <cstdint>
#include <string_view>

#include "base/result/result.h"
#include "security/crypto/secret_bytes.h"
#include "security/crypto/secret_key.h"

// The steps that the master unlock key and SRP's x have in common.
namespace qx::crypto {

// NFKD, without white space at either end.
SecretBytes NormalizePassword(std::string_view password);

// The SHA-256 of that, as base64url.
SecretBytes PrehashPassword(std::string_view password);

// PBKDF2 of the prepared password, XOR the Secret Key's bytes: 32 bytes that neither secret gives away alone.
Result<SecretBytes> DeriveFromBothSecrets(std::string_view preparedPassword, std::string_view salt, int64_t iterations,
                                          const SecretKey& secretKey);

}  // namespace qx::crypto
