#include "security/jwt/unverified.h"

#include "base/encoding/encoding.h"
#include "security/crypto/ecdsa_key.h"

namespace qx::jwt {

Result<SAJWT> UnverifiedClaims(std::string_view token) {
  const crypto::JWS message = QX_TRY(crypto::JWS::Parse(token));
  const json::Value header = QX_TRY(json::Parse(QX_TRY(base64::RawURLDecode(message.Protected))));
  if (const std::string& algorithm = header["alg"].String(); algorithm != jwk::kES256) {
    return Fail("unexpected signature algorithm {}; expected {}", Quote(algorithm), Quote(jwk::kES256));
  }
  return json::Decode<SAJWT>(QX_TRY(base64::RawURLDecode(message.Payload)));
}

}  // namespace qx::jwt
