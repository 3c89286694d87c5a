#include "records/credentials/token.h"

#include "base/encoding/encoding.h"
#include "base/text/strings.h"
#include "core/errors/errors.h"
#include "core/settings/settings.h"

namespace qx::credentials {
namespace {

using crypto::SecretBytes;

Result<paseto::SecretKey> keyFromHexSeed(std::string_view seed) {
  return paseto::SecretKey::FromSeed(SecretBytes::Take(QX_TRY(hex::Decode(seed))));
}

}  // namespace

Result<SerializbleSRPXCredentialsV2> SerializableSRPXCredentials(const SigninSRPComputedXCredentials& credentials) {
  auto muk = hex::Decode(credentials.HexMUK);
  if (!muk) return errors::Wrap(muk.error(), "failed to decode HexMUK");

  SerializbleSRPXCredentialsV2 record{
      .SignInAddress = credentials.URL,
      .Email = credentials.Email,
      .MUK = {.K = base64::RawURLEncode(SecretBytes::Take(std::move(*muk))),
              .Derivation = {.Alg = std::string(crypto::kA256GCM)}},
      .SecretKey = credentials.SecretKey.String(),
      .SRPX = credentials.SRPComputedX.HexX,
      .UserAuth = credentials.SRPComputedX.Auth,
      .DeviceUUID = credentials.DeviceUUID,
  };
  if (const auto& throttle = credentials.ThrottleSecret; throttle && throttle->Secret) {
    record.ThrottleSecret = {.Seed = hex::Encode(throttle->Secret->Seed()), .UUID = throttle->UUID};
  }
  return record;
}

Result<std::optional<SigninSRPComputedXCredentials>> DeserializeSrpXCredentials(
    const SerializbleSRPXCredentialsV2& record) {
  auto secretKey = crypto::NewSecretKey(record.SecretKey);
  if (!secretKey) return std::nullopt;
  auto muk = base64::RelaxedBase64URLDecodeString(record.MUK.K);
  if (!muk) return errors::Wrap(muk.error(), "failed to RawURLDecode MUK");

  SigninSRPComputedXCredentials credentials;
  credentials.URL = record.SignInAddress;
  credentials.Email = record.Email;
  credentials.SecretKey = std::move(*secretKey);
  credentials.SRPComputedX = {.Auth = record.UserAuth, .HexX = record.SRPX};
  credentials.HexMUK = hex::Encode(SecretBytes::Take(std::move(*muk)));
  credentials.DeviceUUID = record.DeviceUUID;
  if (!record.ThrottleSecret.Seed.empty()) {
    auto key = keyFromHexSeed(record.ThrottleSecret.Seed);
    if (!key) return errors::Wrap(key.error(), "Failed to NewV4AsymmetricSecretKeyFromSeed Seed");
    credentials.ThrottleSecret = {.Secret = std::move(*key), .UUID = record.ThrottleSecret.UUID};
  }
  return credentials;
}

Result<std::string> SerializeServiceAccountAuthToken(const SigninSRPComputedXCredentials& credentials) {
  const auto record = SecretBytes::Take(json::Encode(QX_TRY(SerializableSRPXCredentials(credentials))));
  return text::Join({settings::kServiceAccountTokenTag, base64::RawURLEncode(record)}, "_");
}

Result<SerializbleSRPXCredentialsV2> DeserializeServiceAccountAuthToken(std::string_view token) {
  const auto [tag, payload, found] = text::Cut(token, "_");
  if (!found) return Fail("failed to parseToken, format is invalid");
  if (payload.empty()) return Fail("failed to parseToken, encoded data missing");
  if (tag != settings::kServiceAccountTokenTag) {
    return Fail("failed to DeserializeServiceAccountAuthToken, unrecognized auth type");
  }
  const auto decoded = SecretBytes::Take(QX_TRY(base64::RelaxedBase64URLDecodeString(payload)));
  return json::Decode<SerializbleSRPXCredentialsV2>(decoded);
}

Result<SigninSRPComputedXCredentials> DecodeSACredentials(std::string_view token) {
  const auto record = DeserializeServiceAccountAuthToken(token);
  if (!record) return errors::Wrap(record.error(), "failed to DecodeSACredentials");
  auto credentials = QX_TRY(DeserializeSrpXCredentials(*record));
  if (!credentials) return Fail("failed to DecodeSACredentials: invalid credentials provided");
  return std::move(*credentials);
}

}  // namespace qx::credentials
