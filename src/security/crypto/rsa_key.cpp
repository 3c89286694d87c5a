/*
 * Encrypts and decrypts messages with RSA-OAEP, and converts the keys to and from JWK records. V1
 * messages put the plaintext directly under RSA, while V2 messages put a fresh AES key under RSA
 * and the plaintext under AES-GCM. Public keys build their OpenSSL key for each encryption.
 * Private keys build theirs at the first decryption and keep it in a Secret that copies of the key
 * share. Bad numbers therefore surface when a key is used, not when it is loaded.
 */
#include "security/crypto/rsa_key.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "base/encoding/encoding.h"
#include "base/list/list.h"
#include "base/log/log.h"
#include "security/crypto/openssl.h"
#include "security/crypto/primitives.h"
#include "security/crypto/secret_record.h"
#include "security/random/random.h"

namespace qx::crypto {
namespace {

using openssl::In;
using openssl::Out;

constexpr std::string_view kJweType = "jose+json";
constexpr size_t kContentKeySize = 32;  // A256GCM

bool allows(const RSAPublicKey& key, std::string_view operation) { return list::Contains(key.KeyOps, operation); }

// The digests are static objects of OpenSSL, so nobody frees the pointer.
Result<const EVP_MD*> hashForAlg(std::string_view alg) {
  if (alg == kRSAOAEP) return EVP_sha1();
  if (alg == kRSAOAEP256) return EVP_sha256();
  return Fail("unsupported RSA key algorithm {}", Quote(alg));
}

Result<BigInt> exponentOf(const RSAPublicKey& key) {
  const std::string_view bytes = key.E;
  // Leading zeros do not count towards the size: 00 01 00 01 becomes 01 00 01, which is 65537. For
  // an empty or all-zero exponent the search returns npos, which min turns into the size; substr
  // would throw on npos itself.
  const std::string_view significant = bytes.substr(std::min(bytes.find_first_not_of('\0'), bytes.size()));
  // Cut to a word, it would be another key, and what is sent to it could not be opened.
  if (significant.size() > sizeof(uint64_t)) return Fail("RSA public exponent is too large");
  BigInt exponent = BigInt::FromBytes(significant);
  // OpenSSL would accept 1, which leaves a message in the clear.
  if (exponent < 3) return Fail("RSA public exponent is too small");
  return exponent;
}

// The init argument chooses the direction, encryption or decryption, and must run before the
// padding and digests can be set. One hash serves both OAEP and its mask function MGF1; the two
// sides must agree on both, or nothing decrypts.
Result<openssl::KeyContext> startOAEP(const openssl::Key& key, std::string_view alg, int (*init)(EVP_PKEY_CTX*)) {
  const EVP_MD* hash = QX_TRY(hashForAlg(alg));
  openssl::KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  if (!context || init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
      EVP_PKEY_CTX_set_rsa_oaep_md(context.get(), hash) != 1 ||
      EVP_PKEY_CTX_set_rsa_mgf1_md(context.get(), hash) != 1) {
    return openssl::Failure("invalid RSA key");
  }
  return context;
}

// The ciphertext, as base64url.
Result<std::string> encrypt(const RSAPublicKey& key, std::string_view plaintext) {
  if (!allows(key, "encrypt")) return Fail("key ops not compatible with encryption");
  const BigInt exponent = QX_TRY(exponentOf(key));
  const openssl::Key native = QX_TRY(openssl::MakeRSAKey(
      EVP_PKEY_PUBLIC_KEY, {{OSSL_PKEY_PARAM_RSA_N, BigInt::FromBytes(key.N)}, {OSSL_PKEY_PARAM_RSA_E, exponent}}));
  const openssl::KeyContext context = QX_TRY(startOAEP(native, key.Alg, EVP_PKEY_encrypt_init));

  // An RSA ciphertext is as long as the modulus. The size goes in as the room available and comes
  // back as the bytes written, so an N stored with a leading zero, 257 bytes for a 2048-bit key,
  // ends with a ciphertext of 256.
  std::string ciphertext(key.N.size(), '\0');
  size_t size = ciphertext.size();
  if (EVP_PKEY_encrypt(context.get(), Out(ciphertext), &size, In(plaintext), plaintext.size()) != 1) {
    return openssl::Failure("RSA encryption failed");
  }
  ciphertext.resize(size);
  return base64::RawURLEncode(ciphertext);
}

}  // namespace

// Held through a shared_ptr, so copies of a key use the same numbers and the same prepared
// context. The once_flag also makes this type impossible to copy.
struct RSAPrivateKey::Secret {
  SecretBytes D;
  SecretBytes Dp;
  SecretBytes Dq;
  SecretBytes P;
  SecretBytes Q;
  SecretBytes Qi;

  // A context ready to decrypt, copied for each message. OpenSSL's key keeps its Montgomery and blinding values, which
  // cost as much as a decryption, and starting a context fetches the algorithm and its digests by name each time.
  Result<openssl::KeyContext> Decryptor(const RSAPublicKey& key) {
    // The outcome is kept whether it is a context or an error, so a key that fails here fails the
    // same way for all its copies, without another try. Only the first call reads the public key's
    // N, E and Alg; changing them afterwards does not alter the prepared context.
    std::call_once(once_, [&] { prepared_.emplace(prepare(key)); });
    if (!*prepared_) return prepared_->error();
    // The stored context serves only as a template. Each decryption works on its own duplicate, so
    // threads that share the key do not share the state of an operation.
    openssl::KeyContext context(EVP_PKEY_CTX_dup((*prepared_)->get()));
    if (!context) return openssl::Failure("invalid RSA key");
    return context;
  }

 private:
  Result<openssl::KeyContext> prepare(const RSAPublicKey& key) const {
    const openssl::Key native = QX_TRY(makeNative(key));
    return startOAEP(native, key.Alg, EVP_PKEY_decrypt_init);
  }

  Result<openssl::Key> makeNative(const RSAPublicKey& key) const {
    // The exponent limits for encryption apply here too, so a private key with an exponent of 1,
    // or one longer than eight bytes, fails at its first decryption.
    const openssl::Number e = {OSSL_PKEY_PARAM_RSA_E, QX_TRY(exponentOf(key))};
    const openssl::Number n = {OSSL_PKEY_PARAM_RSA_N, BigInt::FromBytes(key.N)};
    const openssl::Number d = {OSSL_PKEY_PARAM_RSA_D, BigInt::FromBytes(D)};
    // The other five only speed things up, and a JWK may leave them out.
    if (P.empty() || Q.empty() || Dp.empty() || Dq.empty() || Qi.empty()) {
      return openssl::MakeRSAKey(EVP_PKEY_KEYPAIR, {n, e, d});
    }
    return openssl::MakeRSAKey(EVP_PKEY_KEYPAIR, {n,
                                                  e,
                                                  d,
                                                  {OSSL_PKEY_PARAM_RSA_FACTOR1, BigInt::FromBytes(P)},
                                                  {OSSL_PKEY_PARAM_RSA_FACTOR2, BigInt::FromBytes(Q)},
                                                  {OSSL_PKEY_PARAM_RSA_EXPONENT1, BigInt::FromBytes(Dp)},
                                                  {OSSL_PKEY_PARAM_RSA_EXPONENT2, BigInt::FromBytes(Dq)},
                                                  {OSSL_PKEY_PARAM_RSA_COEFFICIENT1, BigInt::FromBytes(Qi)}});
  }

  std::once_flag once_;
  // Empty until call_once has run, then never changed, which is why Decryptor may read it without
  // a lock.
  std::optional<Result<openssl::KeyContext>> prepared_;
};

Fingerprint NewRSAFingerprint(std::string_view exponent, std::string_view modulus, std::vector<std::string> uses) {
  Fingerprint fingerprint{.Kind = "RSA", .Uses = std::move(uses)};
  if (fingerprint.Uses.empty()) fingerprint.Uses = {"encrypt"};
  // The length in front fixes where the exponent ends, so bytes cannot move between exponent and
  // modulus and give the same hash. For 01 00 01 the input is "3", a zero byte, those three bytes
  // and then the modulus. The bytes are hashed as stored, so a leading zero changes the
  // fingerprint.
  fingerprint.Data = SHA256(fmt::format("{}{}{}{}", exponent.size(), '\0', exponent, modulus)).substr(0, 24);
  // Three bytes make six digits, so the 24 bytes give eight groups, 55 characters with the spaces.
  for (size_t i = 0; i < fingerprint.Data.size(); i += 3) {
    fingerprint.Legible.append(i == 0 ? "" : " ").append(hex::Encode(fingerprint.Data.substr(i, 3)));
  }
  return fingerprint;
}

// The operations are always just "encrypt", whatever KeyOps holds, so a private key that calls
// this through its base class does not offer decryption.
jwk::RSAPublicKey RSAPublicKey::JWK() const {
  return {
      .Alg = Alg,
      .KID = KID,
      .Ext = Ext,
      .E = base64::RawURLEncode(E),
      .N = base64::RawURLEncode(N),
      .KeyOps = {"encrypt"},
      .Kty = "RSA",
  };
}

Result<JweB> RSAPublicKey::EncryptV1(std::string_view plaintext) const {
  // OAEP takes two hashes and two bytes from the modulus. With 256 bytes, SHA-1 leaves 256 - 40 -
  // 2 = 214 for the plaintext and SHA-256 leaves 256 - 64 - 2 = 190. Anything longer fails in
  // encrypt.
  std::string data = QX_TRY(encrypt(*this, plaintext));
  return JweB{.KID = KID, .Enc = Alg, .Cty = std::string(kContentType), .Data = std::move(data)};
}

Result<Jwe> RSAPublicKey::EncryptV2(std::string_view plaintext) const {
  const JweHeader header{.Typ = std::string(kJweType), .Alg = Alg, .Enc = std::string(kA256GCM), .KID = KID};
  // A new content key for each message means that RSA has just 32 bytes to carry, whatever the
  // length of the plaintext.
  const SecretBytes contentKey = SecretBytes::Random(kContentKeySize);
  const std::string iv = random::NBytes(kGCMNonceSize);

  // The header must be encoded before sealing, because its encoded text is bound into the seal.
  // DecryptV2 hands over the received text as it came; encoding the header again could change a
  // byte and break the tag.
  Jwe message{.Protected = base64::RawURLEncode(json::Encode(header)), .IV = base64::RawURLEncode(iv)};
  message.EncryptedKey = QX_TRY(encrypt(*this, contentKey));
  const std::string sealed = QX_TRY(SealGCM(contentKey, iv, plaintext, message.Protected));
  // GCM output is as long as its input, with the tag behind it. Ten bytes of plaintext seal to 26:
  // the first 10 go into Ciphertext and the last 16 into Tag.
  message.Ciphertext = base64::RawURLEncode(std::string_view(sealed).substr(0, plaintext.size()));
  message.Tag = base64::RawURLEncode(std::string_view(sealed).substr(plaintext.size()));
  return message;
}

Result<RSAPrivateKey> RSAPrivateKey::Generate(std::string_view kid) {
  const openssl::Key native = QX_TRY(openssl::GenerateRSAKey(2048));
  // Each number passes through SecretBytes, so the temporary string from OpenSSL is wiped. E and N
  // take the same path only for uniformity, and are then copied into ordinary strings.
  const auto number = [&](const char* name) { return SecretBytes::Take(openssl::GetNumber(native, name).Bytes()); };

  RSAPrivateKey key;
  key.Alg = kRSAOAEP;
  key.KID = kid;
  key.Ext = true;
  key.KeyOps = {"encrypt", "decrypt"};
  key.E = number(OSSL_PKEY_PARAM_RSA_E).View();
  key.N = number(OSSL_PKEY_PARAM_RSA_N).View();
  key.secret_ = std::make_shared<Secret>();
  key.secret_->D = number(OSSL_PKEY_PARAM_RSA_D);
  key.secret_->Dp = number(OSSL_PKEY_PARAM_RSA_EXPONENT1);
  key.secret_->Dq = number(OSSL_PKEY_PARAM_RSA_EXPONENT2);
  key.secret_->P = number(OSSL_PKEY_PARAM_RSA_FACTOR1);
  key.secret_->Q = number(OSSL_PKEY_PARAM_RSA_FACTOR2);
  key.secret_->Qi = number(OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
  return key;
}

// The record lists only "decrypt", though RSAPrivateKeyFromJWK gives the loaded key both
// operations. Its private numbers are plain strings that do not wipe themselves;
// EncodeSecretRecord does that for the record it is given. Without a secret they stay empty.
jwk::RSAPrivateKey RSAPrivateKey::JWK() const {
  const jwk::RSAPublicKey pub = RSAPublicKey::JWK();
  jwk::RSAPrivateKey record{
      .Alg = Alg, .KID = KID, .Ext = Ext, .E = pub.E, .N = pub.N, .Kty = pub.Kty, .KeyOps = {"decrypt"}};
  if (secret_) {
    record.D = base64::RawURLEncode(secret_->D);
    record.Dp = base64::RawURLEncode(secret_->Dp);
    record.Dq = base64::RawURLEncode(secret_->Dq);
    record.P = base64::RawURLEncode(secret_->P);
    record.Q = base64::RawURLEncode(secret_->Q);
    record.Qi = base64::RawURLEncode(secret_->Qi);
  }
  return record;
}

RSAPublicKey RSAPrivateKey::PubKey() const {
  // Copying into the base type slices off secret_, so the result holds no reference to the private
  // numbers.
  RSAPublicKey key = *this;
  key.KeyOps = {"encrypt"};
  return key;
}

// Must pass before decrypt is called, which follows secret_ without a check. A default-constructed
// key has none.
Status RSAPrivateKey::checkCanDecrypt() const {
  if (!secret_) return Fail("missing RSAPrivateKey decryptor");
  if (!allows(*this, "decrypt")) return Fail("key ops not compatible with decryption");
  return {};
}

Result<std::string> RSAPrivateKey::decrypt(std::string_view encodedCiphertext) const {
  if (log::Enabled(log::Level::kDebug)) log::Debug("RSA decryption", {{"kid", KID}});
  const std::string ciphertext = QX_TRY(base64::RelaxedBase64URLDecodeString(encodedCiphertext));
  const openssl::KeyContext context = QX_TRY(secret_->Decryptor(*this));

  // The plaintext is always shorter than the modulus, so this is room enough; OpenSSL then reports
  // the true length.
  std::string plaintext(N.size(), '\0');
  size_t size = plaintext.size();
  if (EVP_PKEY_decrypt(context.get(), Out(plaintext), &size, In(ciphertext), ciphertext.size()) != 1) {
    // Without the reason, which would help an attacker who can submit messages.
    ERR_clear_error();
    // Emptying the thread's error queue also keeps this failure from turning up in the report of a
    // later, unrelated one.
    return Fail("RSA decryption error");
  }
  plaintext.resize(size);
  return plaintext;
}

Result<std::string> RSAPrivateKey::DecryptV1(const JweB& message) const {
  QX_TRY(checkCanDecrypt());
  if (message.KID != KID) return Fail("kid mismatch: got {} expected {}", message.KID, KID);
  return decrypt(message.Data);
}

Result<std::string> RSAPrivateKey::DecryptV2(const Jwe& message) const {
  QX_TRY(checkCanDecrypt());
  const JweHeader header = QX_TRY(message.GetHeader());
  // These fields are not yet authenticated; that happens when OpenGCM checks the tag over
  // Protected. Comparing them first turns away a message for another key or algorithm before any
  // RSA work.
  if (header.KID != KID) return Fail("kid mismatch");
  if (header.Alg != Alg) return Fail("alg mismatch");
  if (header.Enc != kA256GCM) return Fail("Unexpected header.Enc");
  if (header.Typ != kJweType) return Fail("Unexpected header.Typ");

  const SecretBytes contentKey = SecretBytes::Take(QX_TRY(decrypt(message.EncryptedKey)));
  // The header names AES-256; a shorter key would open the message with a weaker cipher than it claims.
  if (contentKey.size() != kContentKeySize) return Fail("the content key is not {} bytes", kContentKeySize);
  const std::string iv = QX_TRY(base64::RelaxedBase64URLDecodeString(message.IV));
  std::string sealed = QX_TRY(base64::RelaxedBase64URLDecodeString(message.Ciphertext));
  // Joins the two parts that EncryptV2 split, since OpenGCM expects the tag at the end of the
  // ciphertext.
  sealed += QX_TRY(base64::RelaxedBase64URLDecodeString(message.Tag));
  return OpenGCM(contentKey, iv, std::move(sealed), message.Protected);
}

Result<RSAPublicKey> RSAPublicKeyFromJWK(const jwk::RSAPublicKey& record) {
  RSAPublicKey key;
  key.E = QX_TRY(base64::RelaxedBase64URLDecodeString(record.E));
  key.N = QX_TRY(base64::RelaxedBase64URLDecodeString(record.N));
  key.Alg = record.Alg;
  key.KID = record.KID;
  key.Ext = record.Ext;
  key.KeyOps = record.KeyOps;
  // A record that names no operations still gives a key that can encrypt; otherwise allows would
  // refuse it.
  if (key.KeyOps.empty()) key.KeyOps = {"encrypt"};
  key.Kty = "RSA";
  return key;
}

Result<RSAPrivateKey> RSAPrivateKeyFromJWK(const jwk::RSAPrivateKey& record) {
  RSAPrivateKey key;
  // Every load makes its own Secret, so two keys loaded from one record are each prepared
  // separately, unlike two copies of one key.
  key.secret_ = std::make_shared<RSAPrivateKey::Secret>();
  key.secret_->D = QX_TRY(DecodeSecret(record.D));
  key.secret_->Dp = QX_TRY(DecodeSecret(record.Dp));
  key.secret_->Dq = QX_TRY(DecodeSecret(record.Dq));
  key.secret_->P = QX_TRY(DecodeSecret(record.P));
  key.secret_->Q = QX_TRY(DecodeSecret(record.Q));
  key.secret_->Qi = QX_TRY(DecodeSecret(record.Qi));
  // Assigns just the public base part and leaves secret_, filled above, in place.
  static_cast<RSAPublicKey&>(key) = QX_TRY(RSAPublicKeyFromJWK(record.Public()));
  // Replaces the operations from the record. JWK writes only "decrypt", and with that alone a key
  // that was saved and loaded could no longer encrypt.
  key.KeyOps = {"encrypt", "decrypt"};
  return key;
}

}  // namespace qx::crypto
