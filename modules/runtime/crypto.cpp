/*
 * Turns each encoding or cryptographic call into an exchange of blocks with an imported primitive:
 * arguments go in through Give, and replies come back through Take, or through TakeResult where a
 * refusal must reach the caller. Symmetric keys are decoded from the JWK's k directly into a
 * block, while RSA and ES256 keys travel whole as JSON text. Seal and Open mirror each other: JSON
 * is encoded before encryption and parsed after decryption.
 */
#include "runtime/crypto.h"

#include "runtime/kernel.h"

namespace qx {

using kernel::Block;
using kernel::Give;
using kernel::Take;
using kernel::TakeResult;

namespace primitives {
QX_IMPORT("primitives", "base64_encode") Block Base64Encode(Block bytes);
QX_IMPORT("primitives", "base64_decode") Block Base64Decode(Block text);
QX_IMPORT("primitives", "base64url_encode") Block Base64URLEncode(Block bytes);
QX_IMPORT("primitives", "base64url_decode") Block Base64URLDecode(Block text);
QX_IMPORT("primitives", "base32_encode") Block Base32Encode(Block bytes);
QX_IMPORT("primitives", "sha256") Block SHA256(Block data);
QX_IMPORT("primitives", "hmac_sha256") Block HMACSHA256(Block key, Block data);
QX_IMPORT("primitives", "gcm_seal") Block GCMSeal(Block key, Block nonce, Block plaintext);
QX_IMPORT("primitives", "gcm_open") Block GCMOpen(Block key, Block nonce, Block sealed);
QX_IMPORT("primitives", "rsa_decrypt") Block RSADecrypt(Block key, Block message);
QX_IMPORT("primitives", "es256_generate") Block ES256Generate(Block kid);
QX_IMPORT("primitives", "es256_sign") Block ES256Sign(Block key, Block payload);
QX_IMPORT("primitives", "es256_verify") Block ES256Verify(Block key, Block signedText);
}  // namespace primitives

namespace base64 {

std::string Encode(std::string_view bytes) { return Take(primitives::Base64Encode(Give(bytes))); }
Result<std::string> Decode(std::string_view text) { return TakeResult(primitives::Base64Decode(Give(text))); }
std::string RawURLEncode(std::string_view bytes) { return Take(primitives::Base64URLEncode(Give(bytes))); }
Result<std::string> RawURLDecode(std::string_view text) { return TakeResult(primitives::Base64URLDecode(Give(text))); }

}  // namespace base64

namespace crypto {
namespace {

constexpr size_t kIDSize = 16;
constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;

// The decoded bytes stay in a block that the caller hands straight to the next primitive. A block
// of 0 is the primitive's refusal, and it has to be caught here, before it is passed on as an
// argument.
Result<Block> giveDecoded(const json::Value& text) {
  const Block bytes = primitives::Base64URLDecode(Give(text.String()));
  if (bytes == 0) return Fail("invalid base64");
  return bytes;
}

Result<std::string> decrypt(const json::Value& key, const json::Value& message) {
  if (key["kty"].String() == "RSA") {
    return TakeResult(primitives::RSADecrypt(Give(json::Encode(key)), Give(json::Encode(message))));
  }
  // A mismatch would otherwise show up only as a failed decryption; comparing the key IDs first
  // gives an error that tells the cause.
  if (message["kid"].String() != key["kid"].String()) return Fail("the message is sealed under another key");
  const Block secret = QX_TRY(giveDecoded(key["k"]));
  const Block nonce = QX_TRY(giveDecoded(message["iv"]));
  return TakeResult(primitives::GCMOpen(secret, nonce, QX_TRY(giveDecoded(message["data"]))));
}

}  // namespace

std::string NewID() {
  // 16 bytes are 128 bits, and at 5 bits a character they take 26 characters, the last one only
  // partly used.
  std::string id = Take(primitives::Base32Encode(Give(RandomBytes(kIDSize))));
  for (char& c : id) c |= 0x20;  // lower case, and the digits have that bit already
  return id;
}

std::string SHA256(std::string_view data) { return Take(primitives::SHA256(Give(data))); }

std::string HMAC(std::string_view key, std::string_view data) {
  return Take(primitives::HMACSHA256(Give(key), Give(data)));
}

Result<std::string> KeyedHash(const json::Value& key, std::string_view data) {
  // This comes before decoding because HMAC accepts an empty key, and the hash would then depend
  // on the data alone.
  if (key["k"].String().empty()) return Fail("missing symmetric key");
  return Take(primitives::HMACSHA256(QX_TRY(giveDecoded(key["k"])), Give(data)));
}

json::Value NewSymmetricKey(std::string_view kid) {
  return json::Object(
      {{"alg", "A256GCM"}, {"kid", kid}, {"k", base64::RawURLEncode(RandomBytes(kKeySize))}, {"kty", "oct"}});
}

Result<json::Value> Seal(const json::Value& key, const json::Value& content) {
  // Each call draws a new nonce, since two messages under one key and nonce would break GCM's
  // secrecy and its integrity. The nonce need not be secret and travels in the message as iv.
  const std::string nonce = RandomBytes(kNonceSize);
  const Block secret = QX_TRY(giveDecoded(key["k"]));
  const std::string sealed = QX_TRY(TakeResult(primitives::GCMSeal(secret, Give(nonce), Give(json::Encode(content)))));
  return json::Object({{"kid", key["kid"]},
                       {"enc", key["alg"]},
                       {"cty", "velmo+jwk+json"},
                       {"iv", base64::RawURLEncode(nonce)},
                       {"data", base64::RawURLEncode(sealed)}});
}

Result<json::Value> Open(const json::Value& key, const json::Value& message) {
  return json::Parse(QX_TRY(decrypt(key, message)));
}

Result<json::Value> NewSigningKey(std::string_view kid) {
  return json::Parse(QX_TRY(TakeResult(primitives::ES256Generate(Give(kid)))));
}

Result<std::string> Sign(const json::Value& key, std::string_view payload) {
  return TakeResult(primitives::ES256Sign(Give(json::Encode(key)), Give(payload)));
}

Status Verify(const json::Value& publicKey, std::string_view signedText) {
  // Only success matters here, so the reply's bytes are dropped; a refusal returns early through
  // QX_TRY.
  QX_TRY(TakeResult(primitives::ES256Verify(Give(json::Encode(publicKey)), Give(signedText))));
  return {};
}

}  // namespace crypto
}  // namespace qx
