/*
 * Tries the input as each kind of credential in turn; a refusal by one reader does not keep the
 * next from its try. What is accepted must print or encode to something that can be read again.
 */
#include "base/text/strings.h"
#include "fuzz/fuzz.h"
#include "records/credentials/token.h"
#include "security/crypto/ecdsa_key.h"
#include "security/crypto/secret_key.h"
#include "security/jwt/unverified.h"
#include "security/totp/totp.h"

namespace qx::fuzz {

// What users paste: Secret Keys, one-time password settings, and tokens, whose JSON is tried bare too.
void Run(std::string_view input) {
  if (const auto key = crypto::NewSecretKey(input)) REQUIRE(Must(crypto::NewSecretKey(key->String())) == *key);

  if (const auto generator = totp::NewGenerator(input)) {
    // The time is fixed, so an input that fails once fails again.
    REQUIRE(text::ContainsOnly(generator->Generate(1'700'000'000).value_or(""), "0123456789"));
  }

  Ignore(credentials::DecodeSACredentials(input));
  if (const auto record = json::Decode<credentials::SerializbleSRPXCredentialsV2>(input)) {
    Ignore(credentials::DeserializeSrpXCredentials(*record));
  }

  Ignore(crypto::JWS::Parse(input));
  Ignore(jwt::UnverifiedClaims(input));
  // Read straight from JSON, the claims need no token around them, so the fuzzer reaches their
  // fields sooner.
  if (const auto claims = json::Decode<jwt::SAJWT>(input)) {
    Ignore(claims->Expiry.RFC3339());
    Ignore(claims->Expiry - claims->IssuedAt);
    Must(json::Validate(json::Encode(*claims)));
  }
}

}  // namespace qx::fuzz
