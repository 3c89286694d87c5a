#pragma once

#include <string>
#include <string_view>

#include "base/result/result.h"
#include "security/crypto/keyset.h"
#include "security/crypto/secret_bytes.h"
#include "security/crypto/symmetric_key.h"

// New key material. Without a given id, it gets a fresh one.
namespace qx::keygen {

crypto::SymmetricKey GenerateSymmetric();
crypto::SymmetricKey GenerateSymmetricWithKID(std::string_view kid);

// The keyset and its three keys share one id.
Result<crypto::KeysetV1> GenerateKeysetV1();
Result<crypto::KeysetV1> GenerateKeysetV1WithKID(std::string_view kid);

struct ShareSecrets {
  std::string Secret;  // base64url; goes into the link's fragment, never to the service
  std::string UUID;
  std::string Token;
  crypto::SecretBytes Key;
};

Result<ShareSecrets> GenerateShareSecrets();

// What the recipient of a link derives from its 32 secret bytes.
Result<ShareSecrets> DeriveShareSecrets(std::string_view secret);

}  // namespace qx::keygen
