#include "security/crypto/primitives.h"

#include <algorithm>
#include <climits>

#include "security/crypto/openssl.h"

namespace qx::crypto {
namespace {

using openssl::In;
using openssl::Out;
using openssl::Require;
using CipherContext = openssl::Owned<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;

const EVP_MD* algorithmOf(Hash hash) {
  switch (hash) {
    case Hash::kMD5: return EVP_md5();
    case Hash::kSHA1: return EVP_sha1();
    case Hash::kSHA256: return EVP_sha256();
    case Hash::kSHA512: return EVP_sha512();
  }
  Panic("unknown hash function");
}

OSSL_PARAM bytesParam(const char* name, std::string_view bytes) {
  return OSSL_PARAM_construct_octet_string(name, const_cast<unsigned char*>(In(bytes)), bytes.size());
}

// Fetched once: a cipher named anew for each message is looked up again under the provider's lock, which is a third of
// what opening a short message costs, and makes the threads that open a large listing wait on each other.
const EVP_CIPHER* fetched(const char* name) {
  const EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
  Require(cipher != nullptr);
  return cipher;
}

Result<const EVP_CIPHER*> gcmFor(std::string_view key) {
  static const EVP_CIPHER* const aes128 = fetched("AES-128-GCM");
  static const EVP_CIPHER* const aes192 = fetched("AES-192-GCM");
  static const EVP_CIPHER* const aes256 = fetched("AES-256-GCM");
  switch (key.size()) {
    case 16: return aes128;
    case 24: return aes192;
    case 32: return aes256;
    default: return Fail("invalid AES key size {}", key.size());
  }
}

// A null output takes the input as additional data.
void update(const CipherContext& context, std::string_view input, unsigned char* output) {
  constexpr size_t kPiece = 1 << 30;  // OpenSSL counts in int
  for (size_t done = 0; done < input.size(); done += kPiece) {
    const std::string_view piece = input.substr(done, kPiece);
    int written = 0;
    Require(EVP_CipherUpdate(context.get(), output != nullptr ? output + done : nullptr, &written, In(piece),
                             static_cast<int>(piece.size())) == 1);
  }
}

enum class Direction { kOpen = 0, kSeal = 1 };

Result<CipherContext> startGCM(Direction direction, std::string_view key, std::string_view nonce,
                               std::string_view additionalData) {
  if (nonce.size() != kGCMNonceSize) return Fail("Invalid iv in the message: {}", nonce.size());
  const EVP_CIPHER* cipher = QX_TRY(gcmFor(key));
  CipherContext context(EVP_CIPHER_CTX_new());
  Require(context &&
          EVP_CipherInit_ex(context.get(), cipher, nullptr, In(key), In(nonce), static_cast<int>(direction)) == 1);
  update(context, additionalData, nullptr);
  return context;
}

bool finishGCM(const CipherContext& context) {
  unsigned char nothing[EVP_MAX_BLOCK_LENGTH];
  int written = 0;
  return EVP_CipherFinal_ex(context.get(), nothing, &written) == 1;
}

}  // namespace

std::string Digest(Hash hash, std::string_view data) {
  char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  Require(EVP_Digest(In(data), data.size(), Out(digest), &size, algorithmOf(hash), nullptr) == 1);
  return {digest, size};
}

std::string HMAC(Hash hash, std::string_view key, std::string_view data) {
  std::string mac(EVP_MD_get_size(algorithmOf(hash)), '\0');
  Require(key.size() <= INT_MAX && qx::HMAC(algorithmOf(hash), In(key), static_cast<int>(key.size()), In(data),
                                            data.size(), Out(mac), nullptr) != nullptr);
  return mac;
}

SecretBytes HKDF(std::string_view secret, std::string_view salt, std::string_view info, size_t size) {
  const openssl::Owned<EVP_KDF, EVP_KDF_free> kdf(EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_HKDF, nullptr));
  const openssl::Owned<EVP_KDF_CTX, EVP_KDF_CTX_free> context(EVP_KDF_CTX_new(kdf.get()));
  char digest[] = OSSL_DIGEST_NAME_SHA2_256;
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      bytesParam(OSSL_KDF_PARAM_KEY, secret),
      bytesParam(OSSL_KDF_PARAM_SALT, salt),
      bytesParam(OSSL_KDF_PARAM_INFO, info),
      OSSL_PARAM_construct_end(),
  };
  SecretBytes derived = SecretBytes::Zeros(size);
  Require(context && EVP_KDF_derive(context.get(), Out(derived.Writable()), size, params) == 1);
  return derived;
}

Result<SecretBytes> PBKDF2(std::string_view password, std::string_view salt, int64_t iterations, size_t size) {
  if (iterations < 1 || iterations > INT_MAX) return Fail("invalid PBKDF2 iteration count {}", iterations);
  SecretBytes derived = SecretBytes::Zeros(size);
  if (std::max({password.size(), salt.size(), size}) > INT_MAX ||
      PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), In(salt), static_cast<int>(salt.size()),
                        static_cast<int>(iterations), EVP_sha256(), static_cast<int>(size),
                        Out(derived.Writable())) != 1) {
    return openssl::Failure("PBKDF2 failed");
  }
  return derived;
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(In(a), In(b), a.size()) == 0;
}

Result<std::string> SealGCM(std::string_view key, std::string_view nonce, std::string_view plaintext,
                            std::string_view additionalData) {
  const CipherContext context = QX_TRY(startGCM(Direction::kSeal, key, nonce, additionalData));
  std::string sealed(plaintext.size() + kGCMTagSize, '\0');
  update(context, plaintext, Out(sealed));
  Require(finishGCM(context) &&
          EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kGCMTagSize, &sealed[plaintext.size()]) == 1);
  return sealed;
}

Result<std::string> OpenGCM(std::string_view key, std::string_view nonce, std::string sealed,
                            std::string_view additionalData) {
  const CipherContext context = QX_TRY(startGCM(Direction::kOpen, key, nonce, additionalData));
  if (sealed.size() < kGCMTagSize) return ErrAuthentication;
  const size_t size = sealed.size() - kGCMTagSize;
  Require(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kGCMTagSize, &sealed[size]) == 1);
  sealed.resize(size);
  update(context, sealed, Out(sealed));
  if (!finishGCM(context)) {
    Wipe(sealed);
    return ErrAuthentication;
  }
  return sealed;
}

struct SHA256Stream::State {
  openssl::Owned<EVP_MD_CTX, EVP_MD_CTX_free> Context{EVP_MD_CTX_new()};
};

SHA256Stream::SHA256Stream() : state_(std::make_unique<State>()) {
  Require(state_->Context && EVP_DigestInit_ex(state_->Context.get(), EVP_sha256(), nullptr) == 1);
}
SHA256Stream::SHA256Stream(SHA256Stream&&) noexcept = default;
SHA256Stream& SHA256Stream::operator=(SHA256Stream&&) noexcept = default;
SHA256Stream::~SHA256Stream() = default;

void SHA256Stream::Update(std::string_view data) {
  Require(EVP_DigestUpdate(state_->Context.get(), data.data(), data.size()) == 1);
}

std::string SHA256Stream::Sum() {
  char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  Require(EVP_DigestFinal_ex(state_->Context.get(), Out(digest), &size) == 1);
  return {digest, size};
}

struct GCMStream::State {
  CipherContext Context;
};

GCMStream::GCMStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
GCMStream::GCMStream(GCMStream&&) noexcept = default;
GCMStream& GCMStream::operator=(GCMStream&&) noexcept = default;
GCMStream::~GCMStream() = default;

Result<GCMStream> GCMStream::Sealer(std::string_view key, std::string_view nonce) {
  return GCMStream(std::make_unique<State>(State{QX_TRY(startGCM(Direction::kSeal, key, nonce, {}))}));
}

Result<GCMStream> GCMStream::Opener(std::string_view key, std::string_view nonce) {
  return GCMStream(std::make_unique<State>(State{QX_TRY(startGCM(Direction::kOpen, key, nonce, {}))}));
}

void GCMStream::Update(std::string_view input, char* output) {
  update(state_->Context, input, reinterpret_cast<unsigned char*>(output));
}

std::string GCMStream::Seal() {
  std::string tag(kGCMTagSize, '\0');
  Require(finishGCM(state_->Context) &&
          EVP_CIPHER_CTX_ctrl(state_->Context.get(), EVP_CTRL_GCM_GET_TAG, kGCMTagSize, tag.data()) == 1);
  return tag;
}

Status GCMStream::Open(std::string_view tag) {
  if (tag.size() != kGCMTagSize) return ErrAuthentication;
  std::string expected(tag);
  Require(EVP_CIPHER_CTX_ctrl(state_->Context.get(), EVP_CTRL_GCM_SET_TAG, kGCMTagSize, expected.data()) == 1);
  if (!finishGCM(state_->Context)) return ErrAuthentication;
  return {};
}

}  // namespace qx::crypto
