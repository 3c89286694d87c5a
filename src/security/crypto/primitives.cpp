/*
 * Does hashing, key derivation and AES-GCM through OpenSSL's EVP interface. Algorithm objects are
 * fetched once and kept for the life of the process, while contexts belong to a single operation
 * or stream. One-shot and streaming GCM take the same path: startGCM sets key, nonce and
 * additional data, update passes the text through, and finishGCM ends it. The tag is read after
 * finishing when sealing, but must be set before finishing when opening.
 */
#include "security/crypto/primitives.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <mutex>

#include "security/crypto/openssl.h"

namespace qx::crypto {
namespace {

using openssl::In;
using openssl::Out;
using openssl::Require;
using CipherContext = openssl::Owned<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;

// What each hash function needs of OpenSSL, made at its first use and kept.
template <class T>
class PerHash {
 public:
  // A plain function pointer, so the lambdas given to it cannot capture anything.
  explicit PerHash(T (*make)(Hash)) : make_(make) {}

  T Of(Hash hash) {
    const auto index = static_cast<size_t>(hash);
    // The enum's value is the index, from 0 for kMD5 to 3 for kSHA512. Anything beyond is stopped
    // before it reaches the arrays.
    if (index >= std::size(made_)) Panic("unknown hash function");
    // Of several threads that come first, one makes the object and the others wait. Each hash has
    // its own flag, so making one does not hold up another.
    std::call_once(once_[index], [&] { made_[index] = make_(hash); });
    return made_[index];
  }

 private:
  T (*const make_)(Hash);
  // One slot for each member of Hash. A new member needs both arrays and the table in nameOf to
  // grow.
  std::once_flag once_[4];
  T made_[4] = {};
};

// The rows follow the order of Hash. They are writable because OSSL_PARAM takes a char* without
// const. The index is not checked here, since PerHash::Of has done so before it calls a maker.
char* nameOf(Hash hash) {
  static char names[][16] = {OSSL_DIGEST_NAME_MD5, OSSL_DIGEST_NAME_SHA1, OSSL_DIGEST_NAME_SHA2_256,
                             OSSL_DIGEST_NAME_SHA2_512};
  return names[static_cast<size_t>(hash)];
}

// Fetched once: a digest given by its old object is fetched again by name at every use.
const EVP_MD* algorithmOf(Hash hash) {
  static PerHash<const EVP_MD*> digests([](Hash of) -> const EVP_MD* {
    const EVP_MD* digest = EVP_MD_fetch(nullptr, nameOf(of), nullptr);
    Require(digest != nullptr);
    return digest;
  });
  return digests.Of(hash);
}

using MACContext = openssl::Owned<EVP_MAC_CTX, EVP_MAC_CTX_free>;

// An HMAC context with its digest set, copied for each message: the one-shot HMAC fetches the MAC, and then its digest
// by name, at every call.
const EVP_MAC_CTX* macOf(Hash hash) {
  static PerHash<const EVP_MAC_CTX*> macs([](Hash of) -> const EVP_MAC_CTX* {
    // Static within the lambda, so the contexts of all hashes share one fetched HMAC.
    static EVP_MAC* const hmac = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
    EVP_MAC_CTX* context = hmac != nullptr ? EVP_MAC_CTX_new(hmac) : nullptr;
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, nameOf(of), 0),
                                 OSSL_PARAM_construct_end()};
    // A failed fetch leaves the context null as well, so this check covers both.
    Require(context != nullptr && EVP_MAC_CTX_set_params(context, params) == 1);
    return context;
  });
  return macs.Of(hash);
}

OSSL_PARAM bytesParam(const char* name, std::string_view bytes) {
  // OSSL_PARAM has no const pointer, hence the cast. It refers to the caller's bytes without
  // copying them, so they must live until the call that uses it returns.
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
  // The first call fetches all three, whatever the size of its key.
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
  // With 2.5 GiB of input, two pieces of 1 GiB go in and then one of half that. Empty input makes
  // no call at all.
  for (size_t done = 0; done < input.size(); done += kPiece) {
    const std::string_view piece = input.substr(done, kPiece);
    int written = 0;
    // GCM writes one byte for each byte it reads, so input and output share an offset and
    // `written` can be ignored.
    Require(EVP_CipherUpdate(context.get(), output != nullptr ? output + done : nullptr, &written, In(piece),
                             static_cast<int>(piece.size())) == 1);
  }
}

// The values are those EVP_CipherInit_ex expects: 0 decrypts and 1 encrypts.
enum class Direction { kOpen = 0, kSeal = 1 };

Result<CipherContext> startGCM(Direction direction, std::string_view key, std::string_view nonce,
                               std::string_view additionalData) {
  // OpenSSL is not told the nonce's length below and reads its default of 12 bytes, which would
  // run past the end of a shorter one.
  if (nonce.size() != kGCMNonceSize) return Fail("Invalid iv in the message: {}", nonce.size());
  const EVP_CIPHER* cipher = QX_TRY(gcmFor(key));
  CipherContext context(EVP_CIPHER_CTX_new());
  Require(context &&
          EVP_CipherInit_ex(context.get(), cipher, nullptr, In(key), In(nonce), static_cast<int>(direction)) == 1);
  // GCM takes additional data only ahead of the text, so this must precede every other update.
  update(context, additionalData, nullptr);
  return context;
}

// GCM holds back no last block, so nothing is written here. When opening, this is the step that
// compares the tag, and false means that it did not match.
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
  // A digest is raw bytes and may contain zeros, so its size is given rather than searched for.
  return {digest, size};
}

std::string HMAC(Hash hash, std::string_view key, std::string_view data) {
  // The kept context is shared by all threads, so it is only ever copied. The copy has its digest
  // already, and needs just the key.
  const MACContext context(EVP_MAC_CTX_dup(macOf(hash)));
  std::string mac(EVP_MD_get_size(algorithmOf(hash)), '\0');
  size_t size = 0;
  Require(context && EVP_MAC_init(context.get(), In(key), key.size(), nullptr) == 1 &&
          EVP_MAC_update(context.get(), In(data), data.size()) == 1 &&
          EVP_MAC_final(context.get(), Out(mac), &size, mac.size()) == 1 && size == mac.size());
  return mac;
}

SecretBytes HKDF(std::string_view secret, std::string_view salt, std::string_view info, size_t size) {
  static EVP_KDF* const kdf = [] {
    EVP_KDF* fetched = EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_HKDF, nullptr);
    Require(fetched != nullptr);
    return fetched;
  }();
  const openssl::Owned<EVP_KDF_CTX, EVP_KDF_CTX_free> context(EVP_KDF_CTX_new(kdf));
  char digest[] = OSSL_DIGEST_NAME_SHA2_256;
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      bytesParam(OSSL_KDF_PARAM_KEY, secret),
      bytesParam(OSSL_KDF_PARAM_SALT, salt),
      bytesParam(OSSL_KDF_PARAM_INFO, info),
      OSSL_PARAM_construct_end(),
  };
  SecretBytes derived = SecretBytes::Zeros(size);
  // HKDF yields at most 255 blocks of 32 bytes, and a larger size panics here instead of returning
  // an error.
  Require(context && EVP_KDF_derive(context.get(), Out(derived.Writable()), size, params) == 1);
  return derived;
}

Result<SecretBytes> PBKDF2(std::string_view password, std::string_view salt, int64_t iterations, size_t size) {
  // Checked ahead of the cast to int, which could turn a count of 4294967297 into 1.
  if (iterations < 1 || iterations > INT_MAX) return Fail("invalid PBKDF2 iteration count {}", iterations);
  SecretBytes derived = SecretBytes::Zeros(size);
  // The sizes are tested first, so the casts after it see only values that fit an int.
  if (std::max({password.size(), salt.size(), size}) > INT_MAX ||
      PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), In(salt), static_cast<int>(salt.size()),
                        static_cast<int>(iterations), algorithmOf(Hash::kSHA256), static_cast<int>(size),
                        Out(derived.Writable())) != 1) {
    return openssl::Failure("PBKDF2 failed");
  }
  return derived;
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  // CRYPTO_memcmp reads a.size() bytes from both, so the sizes must match first. Two empty inputs
  // are equal.
  return a.size() == b.size() && CRYPTO_memcmp(In(a), In(b), a.size()) == 0;
}

Result<std::string> SealGCM(std::string_view key, std::string_view nonce, std::string_view plaintext,
                            std::string_view additionalData) {
  const CipherContext context = QX_TRY(startGCM(Direction::kSeal, key, nonce, additionalData));
  // For 100 bytes of plaintext this is 116, with the tag starting at offset 100.
  std::string sealed(plaintext.size() + kGCMTagSize, '\0');
  update(context, plaintext, Out(sealed));
  // The tag exists only after finishGCM, and && keeps that order.
  Require(finishGCM(context) &&
          EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kGCMTagSize, &sealed[plaintext.size()]) == 1);
  return sealed;
}

Result<std::string> OpenGCM(std::string_view key, std::string_view nonce, std::string sealed,
                            std::string_view additionalData) {
  const CipherContext context = QX_TRY(startGCM(Direction::kOpen, key, nonce, additionalData));
  // Without this the subtraction below would wrap around. Exactly 16 bytes pass, as the tag of an
  // empty plaintext.
  if (sealed.size() < kGCMTagSize) return ErrAuthentication;
  const size_t size = sealed.size() - kGCMTagSize;
  // The context copies the tag, so the resize may then cut it off the buffer.
  Require(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kGCMTagSize, &sealed[size]) == 1);
  sealed.resize(size);
  update(context, sealed, Out(sealed));
  if (!finishGCM(context)) {
    // The buffer was decrypted in place and now holds text that failed authentication, so it is
    // erased before its memory is released.
    Wipe(sealed);
    return ErrAuthentication;
  }
  return sealed;
}

struct SHA256Stream::State {
  openssl::Owned<EVP_MD_CTX, EVP_MD_CTX_free> Context{EVP_MD_CTX_new()};
};

SHA256Stream::SHA256Stream() : state_(std::make_unique<State>()) {
  Require(state_->Context && EVP_DigestInit_ex(state_->Context.get(), algorithmOf(Hash::kSHA256), nullptr) == 1);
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
  // This ends the context, which takes no more data unless it is initialized again.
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
  // A stream has no additional data, so its bytes match those of SealGCM only when that is given
  // none either.
  return GCMStream(std::make_unique<State>(State{QX_TRY(startGCM(Direction::kSeal, key, nonce, {}))}));
}

Result<GCMStream> GCMStream::Opener(std::string_view key, std::string_view nonce) {
  return GCMStream(std::make_unique<State>(State{QX_TRY(startGCM(Direction::kOpen, key, nonce, {}))}));
}

void GCMStream::Update(std::string_view input, char* output) {
  // The context carries its position from call to call, so pieces need not end on a block
  // boundary. The output must not be null, or the input would count as additional data.
  update(state_->Context, input, reinterpret_cast<unsigned char*>(output));
}

std::string GCMStream::Seal() {
  std::string tag(kGCMTagSize, '\0');
  Require(finishGCM(state_->Context) &&
          EVP_CIPHER_CTX_ctrl(state_->Context.get(), EVP_CTRL_GCM_GET_TAG, kGCMTagSize, tag.data()) == 1);
  return tag;
}

Status GCMStream::Open(std::string_view tag) {
  // The call below reads 16 bytes whatever the tag's length, so another length must be turned away
  // here.
  if (tag.size() != kGCMTagSize) return ErrAuthentication;
  // EVP_CIPHER_CTX_ctrl takes a pointer without const, hence the copy.
  std::string expected(tag);
  Require(EVP_CIPHER_CTX_ctrl(state_->Context.get(), EVP_CTRL_GCM_SET_TAG, kGCMTagSize, expected.data()) == 1);
  // Update has already handed out the plaintext, so unlike OpenGCM this cannot erase it, and
  // discarding it falls to the caller.
  if (!finishGCM(state_->Context)) return ErrAuthentication;
  return {};
}

}  // namespace qx::crypto
