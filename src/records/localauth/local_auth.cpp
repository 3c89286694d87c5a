/*
 * Derives a file key from a bearer token, and uses it to seal and open the sign-in credentials in
 * a JSON record. The token is stretched once with PBKDF2, and two labelled HMACs are taken from
 * the result: one is stored to recognise the token, the other becomes the key. Sealing, opening
 * and the monitoring check all begin with that recognition, so a wrong token ends in
 * ErrInvalidToken before any credentials are touched. A new record has no sealed credentials until
 * Encrypt has run with the token returned beside it.
 */
#include "records/localauth/local_auth.h"

#include "base/encoding/encoding.h"
#include "base/os/file.h"
#include "core/errors/errors.h"
#include "core/settings/settings.h"
#include "records/credentials/token.h"
#include "security/crypto/primitives.h"
#include "security/keygen/keygen.h"
#include "security/random/random.h"

namespace qx::localauth {
namespace {

using crypto::SecretBytes;

constexpr std::string_view kVersion = "2";
// The same ID goes on each derived key; the token and the salt are what make the keys of two files
// differ.
constexpr std::string_view kFileKeyID = "zmbkjimpdc1evqiaf";
// The count is not stored in the file, so changing it would make existing verifiers refuse their
// own tokens.
constexpr int kIterations = 100'000;
// 24 bytes are 192 bits, which become a token of 32 Base64 characters.
constexpr size_t kTokenSize = 24;
constexpr size_t kSaltSize = 16;
// An HMAC-SHA256 result has 32 bytes, or 256 bits; at 6 bits a character that takes 43 characters
// without padding.
constexpr size_t kEncodedHashSize = 43;

// The token's text is the password, not the bytes that it encodes.
Result<SecretBytes> tokenPBKDF2(std::string_view token, std::string_view encodedSalt) {
  // Unlike the token, the salt is decoded first: the 16 random bytes enter PBKDF2, not their 22
  // characters.
  const std::string salt = QX_TRY(base64::RelaxedBase64URLDecodeString(encodedSalt));
  return crypto::PBKDF2(token, salt, kIterations);
}

// Used both to make LocalHash and to check it, so a change here invalidates the verifiers already
// on file.
std::string verificationHash(const SecretBytes& stretched) {
  return base64::RawURLEncode(crypto::HMACSHA256(stretched, settings::kLocalAuthVerificationLabel));
}

Result<crypto::SymmetricKey> deriveKey(const std::optional<LocalAuthVerifierV2>& verifier, std::string_view token) {
  // A record without this verifier answers just as it would to a wrong token.
  if (!verifier) return ErrInvalidToken;
  return verifier->DeriveKey(token);
}

}  // namespace

Result<SecretBytes> LocalAuthVerifierV2::ValidateToken(std::string_view token) const {
  const SecretBytes stretched = QX_TRY(tokenPBKDF2(token, PBKDF2Salt));
  // The encoded texts are compared, so LocalHash must have exactly the form that verificationHash
  // writes. Constant time keeps the duration from showing how much of it matched.
  if (!crypto::ConstantTimeEqual(verificationHash(stretched), LocalHash)) return ErrInvalidToken;
  // The key stays distinct from the stored hash only as long as the two labels differ.
  return SecretBytes::Take(crypto::HMACSHA256(stretched, settings::kLocalAuthKeyLabel));
}

Result<crypto::SymmetricKey> LocalAuthVerifierV2::DeriveKey(std::string_view token) const {
  return crypto::ImportRawSymmetricKey(QX_TRY(ValidateToken(token)), kFileKeyID);
}

// Stops at the first refusal. The hash limit counts encoded characters, the salt limit decoded
// bytes.
bool LocalAuthVerifierV2::Validate(constraints::Validator& validator) const {
  if (LocalHash.empty()) return validator.Refuse("localHash is empty");
  if (!base64::RelaxedBase64URLDecodeString(LocalHash)) {
    return validator.Refuse("localHash is not a valid Base64 URL encoded string");
  }
  if (LocalHash.size() > kEncodedHashSize) return validator.Refuse("localHash length is not valid");
  if (PBKDF2Salt.empty()) return validator.Refuse("salt is empty");
  const auto salt = base64::RelaxedBase64URLDecodeString(PBKDF2Salt);
  if (!salt) return validator.Refuse("salt is not a valid Base64 URL encoded string");
  if (salt->size() > kSaltSize) return validator.Refuse("salt length is not valid");
  return validator.Ok();
}

Result<NewVerifier> NewRandomLocalAuthVerifierV2() {
  NewVerifier made{.Token = base64::RawURLEncode(SecretBytes::Random(kTokenSize)),
                   .Verifier = {.PBKDF2Salt = base64::RawURLEncode(random::NBytes(kSaltSize))}};
  // The salt must already be in place, as the hash depends on it.
  made.Verifier.LocalHash = verificationHash(QX_TRY(tokenPBKDF2(made.Token, made.Verifier.PBKDF2Salt)));
  // Runs the new pair through the same check that later callers use; the derived key is dropped.
  QX_TRY(made.Verifier.ValidateToken(made.Token));
  return made;
}

Result<DecryptedLocalAuthV2> LocalAuthV2::Decrypt(std::string_view token) const {
  // The token is checked before the credentials are looked for, so a wrong token gives
  // ErrInvalidToken even on a record that has none.
  const auto key = QX_TRY(deriveKey(Verifier, token));
  if (!EncCredentials) return crypto::ErrMissingMessage;
  const auto plaintext = SecretBytes::Take(QX_TRY(key.DecryptV1(*EncCredentials)));
  const auto record = QX_TRY(json::Decode<credentials::SerializbleSRPXCredentialsV2>(plaintext));

  constexpr std::string_view kFailure = "failed to deserializeSrpXCredentials";
  auto opened = credentials::DeserializeSrpXCredentials(record);
  if (!opened) return errors::Wrap(opened.error(), kFailure);
  // Deserializing can succeed and still yield no credentials, so this needs its own check before
  // the value is unwrapped.
  if (!*opened) return errors::Wrap(Fail("invalid credentials provided"), kFailure);
  // The whole record is carried along, so its verifier and device UUID are there when the
  // credentials are sealed again.
  return DecryptedLocalAuthV2{*this, std::move(**opened)};
}

Status LocalAuthV2::VerifyMonitoringToken(std::string_view token) const {
  // Only the outcome counts; the key derived from the monitoring token is discarded.
  QX_TRY(deriveKey(HealthVerifier, token));
  return {};
}

// No token is needed, because UniqueKey is a field of its own and not part of the sealed
// credentials.
Result<crypto::SymmetricKey> LocalAuthV2::SymmetricUniqueKey() const {
  if (!UniqueKey) return Fail("credentials file does not contain a unique key");
  return crypto::SymmetricKeyFromJWK(*UniqueKey);
}

Status LocalAuthV2::WriteToPath(std::string_view path) const { return os::WriteFile(path, json::Encode(*this), 0600); }

// Goes on after a refusal, so one pass runs all the checks; the answer comes from the validator at
// the end.
bool LocalAuthV2::Validate(constraints::Validator& validator) const {
  if (Version != kVersion) validator.Refuse("scimsession version is invalid");
  if (!constraints::Validator::ValidDeviceUUID(DeviceUUID)) validator.Refuse("deviceUUID is invalid");
  validator.ValidateJweB(EncCredentials);
  Verifier ? Verifier->Validate(validator) : validator.Refuse("verifier is nil");
  validator.ValidateDomain(Domain);
  return validator.Ok();
}

// The token must be the one that the present verifier accepts; this does not change tokens.
// EncCredentials is replaced only after every step has succeeded.
Result<LocalAuthV2> DecryptedLocalAuthV2::Encrypt(std::string_view token) {
  const auto key = QX_TRY(deriveKey(Verifier, token));
  const auto record = credentials::SerializableSRPXCredentials(Creds);
  if (!record) return errors::Wrap(record.error(), "failed to serializableSRPXCredentials");
  EncCredentials = QX_TRY(key.EncryptV1(SecretBytes::Take(json::Encode(*record))));
  // Copying just the base part leaves the plain credentials behind.
  return LocalAuthV2(*this);
}

Status DecryptedLocalAuthV2::EncryptAndWriteToPath(std::string_view token, std::string_view path) {
  return QX_TRY(Encrypt(token)).WriteToPath(path);
}

// The token is handed back only here and is not stored in the record, so the caller must keep it.
Result<NewLocalAuth> NewLocalAuthV2(credentials::SigninSRPComputedXCredentials credentials, std::string_view deviceUUID,
                                    bool withUniqueKey) {
  auto [token, verifier] = QX_TRY(NewRandomLocalAuthVerifierV2());
  LocalAuthV2 file{
      .Version = std::string(kVersion), .Verifier = std::move(verifier), .DeviceUUID = std::string(deviceUUID)};
  if (withUniqueKey) file.UniqueKey = keygen::GenerateSymmetric().JWK();
  return NewLocalAuth{.Token = std::move(token), .Auth = {std::move(file), std::move(credentials)}};
}

}  // namespace qx::localauth
