/*
 * Offers the input to the key readers in turn, as a JSON record of a symmetric, RSA or ECDSA key
 * and as PEM text, and puts a key that is accepted to use. A refusal ends only the check of that
 * kind of key, and the others still run.
 */
#include "fuzz/fuzz.h"
#include "security/crypto/ecdsa_key.h"
#include "security/crypto/rsa_key.h"
#include "security/crypto/symmetric_key.h"
#include "security/sshgen/pem.h"
#include "security/sshgen/sshgen.h"

namespace qx::fuzz {
namespace {

constexpr std::string_view kPlaintext = "plaintext";

void symmetricKey(std::string_view input) {
  const auto record = json::Decode<jwk::SymmetricKey>(input);
  if (!record) return;
  const auto key = crypto::SymmetricKeyFromJWK(*record);
  if (!key) return;
  // A failed decryption becomes an empty text, which is not kPlaintext, so a key that encrypts
  // must also decrypt.
  if (const auto message = key->EncryptV1(kPlaintext)) REQUIRE(key->DecryptV1(*message).value_or("") == kPlaintext);
}

// Nothing checks that the numbers belong together, so decrypting may fail, but never give another text.
void rsaKey(std::string_view input) {
  const auto record = json::Decode<jwk::RSAPrivateKey>(input);
  if (!record) return;
  const auto key = crypto::RSAPrivateKeyFromJWK(*record);
  if (!key) return;
  Ignore(key->Fingerprint());
  const auto message = key->EncryptV2(kPlaintext);
  if (!message) return;
  if (const auto opened = key->DecryptV2(*message)) REQUIRE(*opened == kPlaintext);
}

void ecdsaKey(std::string_view input) {
  const auto record = json::Decode<jwk::ECDSAKey>(input);
  if (!record) return;
  Ignore(crypto::ToPlatformKey(*record));
  const auto key = crypto::ECDSAFromJWK(*record);
  if (!key) return;
  if (const auto message = key->SignRaw(kPlaintext)) Ignore(key->VerifyRaw(*message));
}

void sshKey(std::string_view pem) {
  if (const auto block = sshgen::DecodePEM(pem)) {
    const std::string written = sshgen::EncodePEM("KEY", block->Bytes, 64);
    // Only the bytes are compared, since the block is written again under the label KEY, whatever
    // its first one was.
    REQUIRE(sshgen::DecodePEM(written).value().Bytes == block->Bytes);
  }
  if (const auto pair = sshgen::Parse(pem)) REQUIRE(Must(sshgen::Parse(pair->PrivateKey)).PublicKey == pair->PublicKey);
  Ignore(sshgen::GetOpenSSHPrivateKey(pem, "item"));
}

}  // namespace

void Run(std::string_view input) {
  symmetricKey(input);
  rsaKey(input);
  ecdsaKey(input);
  sshKey(input);
  // Wrapped in PEM here, the raw input gets past the armor, which random bytes would seldom form
  // by themselves.
  sshKey(sshgen::EncodePEM("PRIVATE KEY", input, 64));
}

}  // namespace qx::fuzz
