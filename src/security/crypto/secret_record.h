#pragma once

#include <string>
#include <string_view>

#include "base/encoding/encoding.h"
#include "base/json/record.h"
#include "base/result/result.h"
#include "security/crypto/secret_bytes.h"
#include "security/jwk/jwk.h"

// Private keys pass through their JWK records and JSON on the way into and out of a message. These wipe the stages.
namespace qx::crypto {

inline void Wipe(jwk::SymmetricKey& record) { Wipe(record.K); }
inline void Wipe(jwk::ECDSAKey& record) { Wipe(record.D); }
inline void Wipe(jwk::RSAPrivateKey& record) {
  for (std::string* value : {&record.D, &record.Dp, &record.Dq, &record.P, &record.Q, &record.Qi}) Wipe(*value);
}

// From base64url.
inline Result<SecretBytes> DecodeSecret(std::string_view text) {
  return SecretBytes::Take(QX_TRY(base64::RelaxedBase64URLDecodeString(text)));
}

template <class Record>
SecretBytes EncodeSecretRecord(Record record) {
  SecretBytes text = SecretBytes::Take(json::Encode(record));
  Wipe(record);
  return text;
}

// What load makes of the record in a decrypted message.
template <class Record, class Load>
std::invoke_result_t<Load, const Record&> LoadSecretRecord(Result<std::string> plaintext, Load load) {
  if (!plaintext) return plaintext.error();
  Record record;
  const Status decoded = json::DecodeInto(*plaintext, record);
  Wipe(*plaintext);
  auto loaded = decoded ? load(record) : decoded.error();
  Wipe(record);
  return loaded;
}

}  // namespace qx::crypto
