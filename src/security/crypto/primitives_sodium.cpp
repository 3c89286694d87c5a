// The primitives that come from libsodium.
#include <sodium.h>

#include "security/crypto/openssl.h"
#include "security/crypto/primitives.h"

namespace qx::crypto {
namespace {

using openssl::In;
using openssl::Out;

// sodium_init returns 1 when the library is already running and a negative number only on failure,
// so repeated calls are harmless. Sign makes no call of its own, because building the key pair has
// already done so.
void startSodium() {
  if (sodium_init() < 0) Panic("libsodium failed to start");
}

}  // namespace

// The seed must hold crypto_sign_SEEDBYTES bytes, since libsodium gets a bare pointer and reads
// that many. FromSeed checks this and Generate makes the right size.
Ed25519PrivateKey::Ed25519PrivateKey(std::string_view seed) : pair_(SecretBytes::Zeros(crypto_sign_SECRETKEYBYTES)) {
  startSodium();
  // The call must write the public key somewhere, but libsodium's secret key already ends with a
  // copy, so this one is dropped.
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
  crypto_sign_seed_keypair(publicKey, Out(pair_.Writable()), In(seed));
}

Ed25519PrivateKey Ed25519PrivateKey::Generate() {
  return Ed25519PrivateKey(SecretBytes::Random(crypto_sign_SEEDBYTES));
}

Result<Ed25519PrivateKey> Ed25519PrivateKey::FromSeed(std::string_view seed) {
  if (seed.size() != crypto_sign_SEEDBYTES) return Fail("invalid Ed25519 seed size {}", seed.size());
  return Ed25519PrivateKey(seed);
}

std::string Ed25519PrivateKey::Sign(std::string_view message) const {
  std::string signature(crypto_sign_BYTES, '\0');
  crypto_sign_detached(Out(signature), nullptr, In(message), message.size(), In(pair_));
  return signature;
}

bool Ed25519Verify(std::string_view publicKey, std::string_view message, std::string_view signature) {
  startSodium();
  // The sizes are compared first because the verify call takes no lengths for the signature or key
  // and would read past a short one.
  return publicKey.size() == crypto_sign_PUBLICKEYBYTES && signature.size() == crypto_sign_BYTES &&
         crypto_sign_verify_detached(In(signature), In(message), message.size(), In(publicKey)) == 0;
}

SecretBytes BLAKE2b(std::string_view key, std::string_view data, size_t size) {
  startSodium();
  SecretBytes mac = SecretBytes::Zeros(size);
  // An empty key gives a plain, unkeyed hash. A size of 0 or 65 fails, as 64 bytes is the longest
  // BLAKE2b output.
  if (crypto_generichash(Out(mac.Writable()), size, In(data), data.size(), In(key), key.size()) != 0) {
    Panic("invalid BLAKE2b key or output size");
  }
  return mac;
}

std::string XChaCha20(std::string_view key, std::string_view nonce, std::string_view data) {
  startSodium();
  if (key.size() != crypto_stream_xchacha20_KEYBYTES || nonce.size() != crypto_stream_xchacha20_NONCEBYTES) {
    Panic("invalid XChaCha20 key or nonce size");
  }
  std::string output(data.size(), '\0');
  // The keystream is XORed in, so the same call encrypts and decrypts. There is no tag: altered
  // data goes unnoticed here.
  crypto_stream_xchacha20_xor(Out(output), In(data), data.size(), In(nonce), In(key));
  return output;
}

}  // namespace qx::crypto
