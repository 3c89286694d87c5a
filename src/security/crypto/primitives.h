#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/result/result.h"
#include "security/crypto/secret_bytes.h"

// The building blocks, on raw bytes. Only this layer includes OpenSSL or libsodium.
namespace qx::crypto {

enum class Hash { kMD5, kSHA1, kSHA256, kSHA512 };

std::string Digest(Hash hash, std::string_view data);
inline std::string SHA1(std::string_view data) { return Digest(Hash::kSHA1, data); }
inline std::string SHA256(std::string_view data) { return Digest(Hash::kSHA256, data); }

std::string HMAC(Hash hash, std::string_view key, std::string_view data);
inline std::string HMACSHA256(std::string_view key, std::string_view data) { return HMAC(Hash::kSHA256, key, data); }

// RFC 5869 with SHA-256, for at most 8160 bytes and an info of at most 1024.
SecretBytes HKDF(std::string_view secret, std::string_view salt, std::string_view info, size_t size = 32);

// RFC 8018 with HMAC-SHA256. Fails for an iteration count below 1 or beyond 31 bits.
Result<SecretBytes> PBKDF2(std::string_view password, std::string_view salt, int64_t iterations, size_t size = 32);

// The time taken depends on the lengths only.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

inline constexpr size_t kGCMNonceSize = 12;
inline constexpr size_t kGCMTagSize = 16;
inline constexpr Sentinel ErrAuthentication{"message authentication failed"};

// AES-GCM; the key's length of 16, 24 or 32 bytes picks the variant. Sealed bytes are the ciphertext and then the tag.
// Never seal twice with one key and nonce. OpenGCM works in place: move a large buffer in, and nothing is copied.
Result<std::string> SealGCM(std::string_view key, std::string_view nonce, std::string_view plaintext,
                            std::string_view additionalData = {});
Result<std::string> OpenGCM(std::string_view key, std::string_view nonce, std::string sealed,
                            std::string_view additionalData = {});

// SHA-256 of input that comes in pieces.
class SHA256Stream {
 public:
  SHA256Stream();
  SHA256Stream(SHA256Stream&&) noexcept;
  SHA256Stream& operator=(SHA256Stream&&) noexcept;
  ~SHA256Stream();

  void Update(std::string_view data);
  std::string Sum();  // once

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// AES-GCM over input that comes in pieces, for content too large to hold; the bytes are those of SealGCM and OpenGCM.
// An opener's output is unauthenticated until Open succeeds: keep it where nobody can read it till then.
class GCMStream {
 public:
  static Result<GCMStream> Sealer(std::string_view key, std::string_view nonce);
  static Result<GCMStream> Opener(std::string_view key, std::string_view nonce);
  GCMStream(GCMStream&&) noexcept;
  GCMStream& operator=(GCMStream&&) noexcept;
  ~GCMStream();

  // The output has room for as many bytes as the input, and may be the input itself.
  void Update(std::string_view input, char* output);
  // Once, after the last piece. Seal gives the tag; Open checks it and fails with ErrAuthentication.
  std::string Seal();
  Status Open(std::string_view tag);

 private:
  struct State;
  explicit GCMStream(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// For PASETO. BLAKE2b takes a key and gives an output of at most 64 bytes. XChaCha20 takes a key of 32 bytes and a
// nonce of 24, is its own inverse, and authenticates nothing.
SecretBytes BLAKE2b(std::string_view key, std::string_view data, size_t size);
std::string XChaCha20(std::string_view key, std::string_view nonce, std::string_view data);

class Ed25519PrivateKey {
 public:
  static Ed25519PrivateKey Generate();
  static Result<Ed25519PrivateKey> FromSeed(std::string_view seed);  // 32 bytes

  std::string_view Seed() const { return pair_.View().substr(0, 32); }
  std::string_view PublicKey() const { return pair_.View().substr(32); }
  std::string Sign(std::string_view message) const;

 private:
  explicit Ed25519PrivateKey(std::string_view seed);

  SecretBytes pair_;
};

// False as well for a key or signature of the wrong length.
bool Ed25519Verify(std::string_view publicKey, std::string_view message, std::string_view signature);

}  // namespace qx::crypto
