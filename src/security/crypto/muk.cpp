/*
 * Turns an e-mail address, a password and a Secret Key into the master unlock key, and stamps each
 * message it encrypts with the parameters to derive it again. Making a new key picks fresh
 * parameters and then takes the same path as recomputing one: deriveKey prepares the inputs by
 * algorithm, and MUKFromRawBytes wraps the result.
 */
#include "security/crypto/muk.h"

#include "base/encoding/encoding.h"
#include "base/text/unicode.h"
#include "security/crypto/password.h"
#include "security/crypto/primitives.h"
#include "security/random/random.h"

namespace qx::crypto {
namespace {

Result<SecretBytes> deriveKey(std::string_view email, std::string_view password, const SecretKey& secretKey,
                              const MUKParams& params) {
  if (params.Alg != kPBES2gHS256 && params.Alg != kPBES2HS256) return Fail("unknown MUK algorithm {}", params.Alg);
  const std::string salt = QX_TRY(params.SaltBytes());
  const std::string address = text::ToLower(email);
  if (params.Alg == kPBES2gHS256) {
    // The address is mixed into the salt by HKDF, so two accounts with the same salt still derive
    // from different ones.
    return DeriveFromBothSecrets(NormalizePassword(password), HKDF(salt, address, kPBES2gHS256), params.IterationsCount,
                                 secretKey);
  }
  // Here the address goes in front of the password's prehash, 43 characters of base64url, and the
  // salt is used as it is.
  const SecretBytes prepared = SecretBytes::Take(fmt::format("{}:{}", address, PrehashPassword(password).View()));
  return DeriveFromBothSecrets(prepared, salt, params.IterationsCount, secretKey);
}

}  // namespace

Result<JweB> MUK::EncryptV1(std::string_view plaintext) const {
  JweB message = QX_TRY(Key.EncryptV1(plaintext));
  message.Alg = Params.Alg;
  message.P2C = Params.IterationsCount;
  message.P2S = Params.Salt;
  return message;
}

Result<MUK> ComputeExistingMUK(std::string_view email, std::string_view password, const SecretKey& secretKey,
                               const MUKParams& params) {
  const SecretBytes key = QX_TRY(deriveKey(email, password, secretKey, params));
  MUK muk = MUKFromRawBytes(key);
  // MUKFromRawBytes leaves these empty, and GetMUKParams would then find nothing in the messages
  // that EncryptV1 stamps.
  muk.Params = params;
  return muk;
}

Result<MUK> GenerateNewMUK(std::string_view email, std::string_view password, const SecretKey& secretKey) {
  const MUKParams params{
      .Alg = std::string(kPBES2gHS256), .IterationsCount = kDefaultIterations, .Salt = GenerateP2S()};
  return ComputeExistingMUK(email, password, secretKey, params);
}

MUK MUKFromRawBytes(std::string_view key) {
  MUK muk;
  muk.Key = ImportRawSymmetricKey(key, kMUKKeyID);
  return muk;
}

std::string GenerateP2S() { return base64::RawURLEncode(random::NBytes(16)); }

}  // namespace qx::crypto
