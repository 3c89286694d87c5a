#pragma once

#include <string>
#include <string_view>

#include "base/result/result.h"
#include "security/crypto/message.h"
#include "security/crypto/secret_bytes.h"
#include "security/crypto/symmetric_key.h"
#include "security/jwk/jwk.h"

namespace qx::crypto {

// A signed message (RFC 7515). Its three parts are base64url text, exactly as signed.
struct JWS {
  std::string Protected;
  std::string Payload;
  std::string Signature;

  // Reads the compact or the JSON serialisation, with exactly one signature. Verifies nothing.
  static Result<JWS> Parse(std::string_view text);

  std::string CompactSerialize() const;
  std::string FullSerialize() const;
};

// A key on P-256, whatever CRV says. Numbers are big-endian bytes.
struct ECDSAPublicKey {
  std::string X;
  std::string Y;
  std::string KID;
  std::string CRV;
  std::string Alg;

  jwk::ECDSAPubKey JWK() const;

  // The decoded payload, if the message is signed with ES256 by this key.
  Result<std::string> VerifyRaw(const JWS& message) const;
};

struct ECDSAPrivateKey : ECDSAPublicKey {
  SecretBytes D;

  static Result<ECDSAPrivateKey> Generate(std::string_view kid);

  jwk::ECDSAKey JWK() const;

  // Signs with ES256 under a header of type "JWT", which names headerKID unless that is empty.
  Result<JWS> SignRaw(std::string_view payload, std::string_view headerKID = {}) const;

  // The key as a keyset stores it. This key takes the symmetric key's id, and so do both halves.
  struct Encrypted {
    jwk::ECDSAPubKey PubKey;
    JweB EncPriKey;
  };
  Result<Encrypted> EncryptWithSymKey(const SymmetricKey& key);
};

// Only decodes, so that a keyset opens quickly; a bad key fails when it is used.
Result<ECDSAPrivateKey> ECDSAFromJWK(const jwk::ECDSAKey& record);

// These also check that the point lies on the curve.
Result<ECDSAPublicKey> ToPlatformKey(const jwk::ECDSAPubKey& record);
Result<ECDSAPrivateKey> ToPlatformKey(const jwk::ECDSAKey& record);

}  // namespace qx::crypto
