/*
 * Builds the table of host functions through which WebAssembly modules reach the native
 * cryptography and encodings. Each entry takes its inputs as byte strings and returns bytes or an
 * error. Keys arrive as JSON in the first input of the RSA and ES256 operations that use one, and
 * are loaded anew for each call, so nothing is kept between calls.
 */
#include "peers/modules/primitives.h"

#include "base/encoding/encoding.h"
#include "security/crypto/ecdsa_key.h"
#include "security/crypto/primitives.h"
#include "security/crypto/rsa_key.h"
#include "security/crypto/secret_record.h"

namespace qx::modules {
namespace {

using Bytes = Result<std::string>;
using wasm::Inputs;

Bytes rsaDecrypt(Inputs in) {
  const auto key = QX_TRY(crypto::LoadSecretRecord<jwk::RSAPrivateKey>(in[0], crypto::RSAPrivateKeyFromJWK));
  return key.DecryptV1(QX_TRY(json::Decode<crypto::JweB>(in[1])));
}

// Returns the new private key to the module as an encoded JWK, the form in which es256Sign takes
// it back.
Bytes es256Generate(Inputs in) { return json::Encode(QX_TRY(crypto::ECDSAPrivateKey::Generate(in[0])).JWK()); }

Bytes es256Sign(Inputs in) {
  const auto key = QX_TRY(crypto::LoadSecretRecord<jwk::ECDSAKey>(in[0], crypto::ECDSAFromJWK));
  return QX_TRY(key.SignRaw(in[1])).CompactSerialize();
}

// Takes the public key and a compact JWS. The outcome is what VerifyRaw returns, a string or an
// error, so a failed check does not come back as a flag.
Bytes es256Verify(Inputs in) {
  const auto key = QX_TRY(crypto::ToPlatformKey(QX_TRY(json::Decode<jwk::ECDSAPubKey>(in[0]))));
  return key.VerifyRaw(QX_TRY(crypto::JWS::Parse(in[1])));
}

}  // namespace

std::vector<wasm::HostFunction> PrimitiveFunctions() {
  // The count must cover each index that the function reads: gcm_seal declares 3 and uses in[0] to
  // in[2]. Change the two together.
  const auto primitive = [](std::string_view name, size_t inputs, std::function<Bytes(Inputs)> run) {
    return wasm::BytesFunction("primitives", name, inputs, std::move(run));
  };
  return {
      primitive("base64_encode", 1, [](Inputs in) { return base64::Encode(in[0]); }),
      primitive("base64_decode", 1, [](Inputs in) { return base64::Decode(in[0]); }),
      primitive("base64url_encode", 1, [](Inputs in) { return base64::RawURLEncode(in[0]); }),
      primitive("base64url_decode", 1, [](Inputs in) { return base64::RelaxedBase64URLDecodeString(in[0]); }),
      primitive("base32_encode", 1, [](Inputs in) { return base32::RawEncode(in[0]); }),
      primitive("sha256", 1, [](Inputs in) { return crypto::SHA256(in[0]); }),
      primitive("hmac_sha256", 2, [](Inputs in) { return crypto::HMACSHA256(in[0], in[1]); }),
      primitive("gcm_seal", 3, [](Inputs in) { return crypto::SealGCM(in[0], in[1], in[2]); }),
      primitive("gcm_open", 3, [](Inputs in) { return crypto::OpenGCM(in[0], in[1], in[2]); }),
      primitive("rsa_decrypt", 2, rsaDecrypt),
      primitive("es256_generate", 1, es256Generate),
      primitive("es256_sign", 2, es256Sign),
      primitive("es256_verify", 2, es256Verify),
  };
}

}  // namespace qx::modules
