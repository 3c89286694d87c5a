/*
 * Signs and verifies JWS messages with ES256, and converts P-256 keys between JWK records and
 * big-endian byte strings. The key structs hold plain numbers; signing and verifying build an
 * OpenSSL key from them, and building it checks their range. Signing encodes header and payload,
 * hashes the encoded text and turns OpenSSL's DER signature into raw r and s. Verifying goes the
 * other way and decodes the payload last, once the signature holds.
 */
#include "security/crypto/ecdsa_key.h"

#include <vector>

#include "base/encoding/encoding.h"
#include "base/list/list.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "security/crypto/openssl.h"
#include "security/crypto/primitives.h"
#include "security/crypto/secret_record.h"

namespace qx::crypto {
namespace {

using openssl::In;
using openssl::Out;
using openssl::Require;
using Signature = openssl::Owned<ECDSA_SIG, ECDSA_SIG_free>;

constexpr size_t kNumberSize = 32;

// The general JSON serialisation nests its signatures; the flattened one has a single one at the top.
struct SerializedJWS {
  std::string Payload;
  std::string Protected;
  std::string Signature;
  std::vector<SerializedJWS> Signatures;

  static void Describe(auto& self, auto& field) {
    field("payload", self.Payload);
    field("protected", self.Protected);
    field("signature", self.Signature);
    // Left out when empty, so FullSerialize, which sets no entries, writes the flattened form.
    field("signatures", self.Signatures, json::kOmitEmpty);
  }
};

auto p256() {
  openssl::Owned<EC_GROUP, EC_GROUP_free> group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
  Require(group != nullptr);
  return group;
}

// Readers take a number of any length, but RFC 7518 wants it written at the curve's size.
std::string padded(std::string_view number) { return BigInt::FromBytes(number).Bytes(kNumberSize); }

// Brings a coordinate to 32 bytes: 31 bytes gain a leading zero, and 33 bytes that begin with a
// zero lose it. A number that needs all 33 stays that long, since padding sets just a minimum, and
// checkedPoint refuses it.
Result<std::string> decodeCoordinate(std::string_view text, std::string_view failure) {
  const auto bytes = base64::RelaxedBase64URLDecodeString(text);
  if (!bytes) return Fail("{}", failure);
  return padded(*bytes);
}

Result<openssl::Key> checkedPoint(const ECDSAPublicKey& key) {
  const std::string x = padded(key.X);
  const std::string y = padded(key.Y);
  if (x.size() > kNumberSize || y.size() > kNumberSize) return Fail("Coordinates are not {} bytes long", kNumberSize);

  BigInt p;
  Require(EC_GROUP_get_curve(p256().get(), p.Native(), nullptr, nullptr, nullptr) == 1);
  // Coordinates run from 0 to p - 1. The length test does not ensure this, as p itself fits in 32
  // bytes.
  if (BigInt::FromBytes(x) >= p || BigInt::FromBytes(y) >= p) return Fail("coordinates are not smaller than p");

  auto native = openssl::MakeP256PublicKey(char{POINT_CONVERSION_UNCOMPRESSED} + x + y);
  if (!native) return Fail("coordinates are not on the curve");
  return native;
}

Result<openssl::Key> checkedScalar(const ECDSAPrivateKey& key) {
  const BigInt scalar = BigInt::FromBytes(key.D);
  BigInt order;
  Require(EC_GROUP_get_order(p256().get(), order.Native(), nullptr) == 1);
  // A scalar must lie between 1 and order - 1. An empty D counts as zero, hence "missing" in the
  // message.
  if (scalar.IsZero() || scalar >= order) return Fail("the ECDSA private key is missing or out of range");
  return openssl::MakeP256PrivateKey(scalar);
}

// Hashes the base64url text as sent, not the decoded values, because encoding the same JSON again
// could give other bytes. EVP_PKEY_sign and EVP_PKEY_verify expect a finished digest, so the
// hashing is done here.
std::string signingDigest(const JWS& message) { return SHA256(message.Protected + "." + message.Payload); }

// OpenSSL's signatures are DER; those of a JWS are r and s side by side.
Result<std::string> sign(const openssl::Key& key, std::string_view digest) {
  const openssl::KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  // This size is an upper bound. DER integers vary in length, so EVP_PKEY_sign stores the length
  // it wrote in size, and the bytes beyond that are not part of the signature.
  std::string der(EVP_PKEY_get_size(key.get()), '\0');
  size_t size = der.size();
  if (!context || EVP_PKEY_sign_init(context.get()) != 1 ||
      EVP_PKEY_sign(context.get(), Out(der), &size, In(digest), digest.size()) != 1) {
    return openssl::Failure("ECDSA signing failed");
  }
  const unsigned char* input = In(der);
  const Signature signature(d2i_ECDSA_SIG(nullptr, &input, static_cast<long>(size)));
  std::string raw(2 * kNumberSize, '\0');
  // BN_bn2binpad fills with zeros on the left, so s starts at offset 32 even when r is short: an r
  // of 31 bytes becomes one zero byte and its 31.
  Require(signature && BN_bn2binpad(ECDSA_SIG_get0_r(signature.get()), Out(raw), kNumberSize) > 0 &&
          BN_bn2binpad(ECDSA_SIG_get0_s(signature.get()), Out(raw) + kNumberSize, kNumberSize) > 0);
  return raw;
}

Status verify(const openssl::Key& key, std::string_view digest, std::string_view raw) {
  // Requiring exactly 64 bytes also keeps both 32-byte reads below inside the string.
  if (raw.size() != 2 * kNumberSize) return Fail("invalid signature size {}", raw.size());
  const Signature signature(ECDSA_SIG_new());
  // ECDSA_SIG_set0 takes ownership of both numbers, which are freed with the signature and must
  // not be freed separately.
  Require(signature && ECDSA_SIG_set0(signature.get(), BN_bin2bn(In(raw), kNumberSize, nullptr),
                                      BN_bin2bn(In(raw) + kNumberSize, kNumberSize, nullptr)) == 1);
  // Given a null output, i2d_ECDSA_SIG just returns the length. The second call advances the
  // pointer it writes through, hence the separate variable.
  std::string der(i2d_ECDSA_SIG(signature.get(), nullptr), '\0');
  unsigned char* output = Out(der);
  i2d_ECDSA_SIG(signature.get(), &output);

  const openssl::KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  // EVP_PKEY_verify returns 0 for a wrong signature and a negative number for other errors, so the
  // test must be for 1, not for non-zero.
  if (!context || EVP_PKEY_verify_init(context.get()) != 1 ||
      EVP_PKEY_verify(context.get(), In(der), der.size(), In(digest), digest.size()) != 1) {
    return openssl::Failure("invalid ECDSA signature");
  }
  return {};
}

Result<std::string> verifiedPayload(const ECDSAPublicKey& key, const JWS& message) {
  const std::string headerText = QX_TRY(base64::RawURLDecode(message.Protected));
  const json::Value header = QX_TRY(json::Parse(headerText));
  if (header["alg"].String() != jwk::kES256) return Fail("the message is not signed with ES256");
  // RFC 7515 has a reader refuse critical parameters it does not support. None are supported here,
  // so the member's presence is enough, whatever it lists.
  if (header.Find("crit") != nullptr) return Fail("the message has critical header parameters");

  const openssl::Key native = QX_TRY(checkedPoint(key));
  const std::string signature = QX_TRY(base64::RawURLDecode(message.Signature));
  // Must precede the decoding of the payload: a failure returns here, so no caller receives
  // unverified content.
  QX_TRY(verify(native, signingDigest(message), signature));
  return base64::RawURLDecode(message.Payload);
}

}  // namespace

Result<JWS> JWS::Parse(std::string_view text) {
  if (!text::TrimSpace(text).starts_with('{')) {
    const std::vector<std::string> parts = text::Split(text, ".");
    if (parts.size() != 3) return Fail("a compact JWS must have three parts");
    return JWS{parts[0], parts[1], parts[2]};
  }
  const SerializedJWS full = QX_TRY(json::Decode<SerializedJWS>(text));
  if (full.Signatures.size() > 1) return Fail("a JWS must have exactly one signature");
  // Without entries the top level is itself the signer; with one entry, that entry supplies header
  // and signature. The payload comes from the top level either way.
  const SerializedJWS& signer = full.Signatures.empty() ? full : full.Signatures.front();
  return JWS{signer.Protected, full.Payload, signer.Signature};
}

std::string JWS::CompactSerialize() const { return text::Join({Protected, Payload, Signature}, "."); }

// SerializedJWS starts with the payload, JWS with the protected header. The values are positional
// and all strings, so a swap would still compile.
std::string JWS::FullSerialize() const { return json::Encode(SerializedJWS{Payload, Protected, Signature}); }

jwk::ECDSAPubKey ECDSAPublicKey::JWK() const {
  return {
      .KID = KID,
      .Ext = true,
      .Kty = "EC",
      .KeyOps = {"verify"},
      .Crv = CRV,
      .X = base64::RawURLEncode(padded(X)),
      .Y = base64::RawURLEncode(padded(Y)),
      .Alg = Alg,
  };
}

Result<std::string> ECDSAPublicKey::VerifyRaw(const JWS& message) const {
  return QX_TRY(verifiedPayload(*this, message), "failed to verify signature");
}

Result<ECDSAPrivateKey> ECDSAPrivateKey::Generate(std::string_view kid) {
  const openssl::Key native(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", SN_X9_62_prime256v1));
  if (!native) return openssl::Failure("failed to generate ECDSA");
  // Asking for 32 bytes matters because a number with a zero top byte, about one in 256, would
  // otherwise come out shorter.
  const auto number = [&](const char* name) { return openssl::GetNumber(native, name).Bytes(kNumberSize); };

  ECDSAPrivateKey key;
  key.X = number(OSSL_PKEY_PARAM_EC_PUB_X);
  key.Y = number(OSSL_PKEY_PARAM_EC_PUB_Y);
  key.D = SecretBytes::Take(number(OSSL_PKEY_PARAM_PRIV_KEY));
  key.KID = kid;
  key.CRV = jwk::kCurveP256;
  return key;
}

jwk::ECDSAKey ECDSAPrivateKey::JWK() const {
  // The qualifier is needed to reach the base method, which this one hides.
  const jwk::ECDSAPubKey pub = ECDSAPublicKey::JWK();
  return {
      .KID = KID,
      .Ext = pub.Ext,
      .Kty = pub.Kty,
      .Crv = CRV,
      .X = pub.X,
      .Y = pub.Y,
      .D = base64::RawURLEncode(SecretBytes::Take(padded(D))),
      .KeyOps = {"sign"},
      .Alg = Alg,
  };
}

Result<JWS> ECDSAPrivateKey::SignRaw(std::string_view payload, std::string_view headerKID) const {
  const openssl::Key native = QX_TRY(checkedScalar(*this), "failed to create signer");
  json::Object header{{"alg", jwk::kES256}, {"typ", "JWT"}};
  if (!headerKID.empty()) header["kid"] = headerKID;

  JWS message{.Protected = base64::RawURLEncode(json::Encode(header)), .Payload = base64::RawURLEncode(payload)};
  const std::string signature = QX_TRY(sign(native, signingDigest(message)), "failed to sign data");
  message.Signature = base64::RawURLEncode(signature);
  return message;
}

Result<ECDSAPrivateKey::Encrypted> ECDSAPrivateKey::EncryptWithSymKey(const SymmetricKey& key) {
  // Must come first, since both JWK() calls below copy KID into their records. It is also why this
  // method cannot be const.
  KID = key.KID;
  Encrypted encrypted{.PubKey = ECDSAPublicKey::JWK()};
  QX_TRY(encrypted.PubKey.Validate(), "failed to marshal JWK");
  encrypted.EncPriKey = QX_TRY(key.EncryptV1(EncodeSecretRecord(JWK())), "failed to encrypt private key");
  return encrypted;
}

Result<ECDSAPrivateKey> ECDSAFromJWK(const jwk::ECDSAKey& record) {
  if (record.Crv.empty()) return Fail("ECDSA JWK Crv value is missing");
  ECDSAPrivateKey key;
  key.X = QX_TRY(decodeCoordinate(record.X, "unable to convert X to bigint"));
  key.Y = QX_TRY(decodeCoordinate(record.Y, "unable to convert Y to bigint"));
  auto scalar = DecodeSecret(record.D);
  if (!scalar) return Fail("unable to convert D to bigint");
  key.D = std::move(*scalar);
  key.KID = record.KID;
  key.CRV = record.Crv;
  key.Alg = jwk::kES256;
  return key;
}

Result<ECDSAPublicKey> ToPlatformKey(const jwk::ECDSAPubKey& record) {
  // A key published for another purpose must not verify, whatever its numbers.
  if (record.Kty != "EC") return Fail("ECDSA JWK Kty value must be `EC`, got {}", Quote(record.Kty));
  if (!record.Use.empty() && record.Use != "sig")
    return Fail("ECDSA JWK is for {}, not for signatures", Quote(record.Use));
  // An absent list permits verification: an empty one and {"sign", "verify"} pass, while {"sign"}
  // alone is refused.
  if (!record.KeyOps.empty() && !list::Contains(record.KeyOps, "verify")) {
    return Fail("ECDSA JWK key_ops do not allow verify");
  }
  ECDSAPublicKey key{.KID = record.KID, .CRV = std::string(jwk::kCurveP256), .Alg = std::string(jwk::kES256)};
  key.X = QX_TRY(decodeCoordinate(record.X, "ECDSA JWK X value is not a valid big int"));
  key.Y = QX_TRY(decodeCoordinate(record.Y, "ECDSA JWK Y value is not a valid big int"));
  // Called for its checks alone; the OpenSSL key it builds is dropped, and VerifyRaw builds its
  // own.
  QX_TRY(checkedPoint(key));
  return key;
}

Result<ECDSAPrivateKey> ToPlatformKey(const jwk::ECDSAKey& record) {
  auto scalar = DecodeSecret(record.D);
  if (!scalar) return Fail("ECDSA JWK D value is not a valid big int");
  ECDSAPublicKey pub = QX_TRY(ToPlatformKey(record.Public()), "failed to parse public key");
  return ECDSAPrivateKey{std::move(pub), std::move(*scalar)};
}

}  // namespace qx::crypto
