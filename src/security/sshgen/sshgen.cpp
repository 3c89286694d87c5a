/*
 * Makes or parses an RSA or Ed25519 private key and writes it in the forms SSH uses. Both ways in
 * lead to an OpenSSL key, from which wireKeyOf takes the fields in SSH's binary encoding. From
 * these, pairOf builds the public line and the fingerprint, and encodeOpenSSH the export format.
 * The PKCS#8 text is encoded from the OpenSSL key itself.
 */
#include "security/sshgen/sshgen.h"

#include "base/encoding/encoding.h"
#include "base/text/unicode.h"
#include "core/errors/errors.h"
#include "security/crypto/openssl.h"
#include "security/crypto/primitives.h"
#include "security/sshgen/pem.h"

namespace qx::sshgen {
namespace {

namespace openssl = crypto::openssl;
using crypto::BigInt;
using crypto::SecretBytes;
using PKCS8 = openssl::Owned<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>;

constexpr std::string_view kPKCS8Type = "PRIVATE KEY";
constexpr std::string_view kPKCS1Type = "RSA PRIVATE KEY";
constexpr std::string_view kOpenSSHType = "OPENSSH PRIVATE KEY";

// The wire encoding of RFC 4251.
class Wire {
 public:
  Wire& Raw(std::string_view bytes) {
    // The joined copy replaces the old buffer, so a view from an earlier Bytes() must not be used
    // after an append.
    bytes_ = SecretBytes::Take(fmt::format("{}{}", bytes_.View(), bytes));
    return *this;
  }
  Wire& Uint32(uint32_t number) { return Raw(BigInt(number).Bytes(4)); }
  // The length goes first, in four bytes with the high byte leading: "ssh-rsa" becomes 00 00 00 07
  // and its seven letters.
  Wire& String(std::string_view bytes) { return Uint32(bytes.size()).Raw(bytes); }
  // An mpint is signed, so a positive number whose top bit is set needs a zero byte in front: 0x80
  // is written as 00 00 00 02 00 80, but 0x7F as 00 00 00 01 7F. The test for empty keeps front()
  // off a number without bytes.
  Wire& Mpint(const BigInt& number) {
    const SecretBytes magnitude = SecretBytes::Take(number.Bytes());
    const bool looksNegative = !magnitude.empty() && (magnitude.View().front() & 0x80) != 0;
    return String(SecretBytes::Take(number.Bytes(magnitude.size() + (looksNegative ? 1 : 0))));
  }

  std::string_view Bytes() const { return bytes_; }

 private:
  SecretBytes bytes_;
};

// A key as SSH writes it. Both halves begin with the algorithm's name.
struct WireKey {
  std::string_view Algorithm;
  Wire Public;
  Wire Private;
};

Result<WireKey> rsaWireKey(const openssl::Key& key) {
  const auto number = [&](const char* name) { return openssl::GetNumber(key, name); };
  const BigInt n = number(OSSL_PKEY_PARAM_RSA_N);
  const BigInt e = number(OSSL_PKEY_PARAM_RSA_E);
  const BigInt p = number(OSSL_PKEY_PARAM_RSA_FACTOR1);
  const BigInt q = number(OSSL_PKEY_PARAM_RSA_FACTOR2);
  // This also turns away RSA keys with more than two primes, for which the SSH encoding has no
  // fields.
  if (p * q != n) return Fail("the RSA modulus is not the product of the key's two primes");

  WireKey wire{.Algorithm = "ssh-rsa"};
  // The order differs between the halves: the public one has e before n, the private one n before
  // e.
  wire.Public.String(wire.Algorithm).Mpint(e).Mpint(n);
  wire.Private.String(wire.Algorithm).Mpint(n).Mpint(e).Mpint(number(OSSL_PKEY_PARAM_RSA_D));
  // The coefficient is the inverse of q modulo p, so p and q cannot trade places without it.
  wire.Private.Mpint(number(OSSL_PKEY_PARAM_RSA_COEFFICIENT1)).Mpint(p).Mpint(q);
  return wire;
}

Result<WireKey> ed25519WireKey(const openssl::Key& key) {
  SecretBytes seed = SecretBytes::Zeros(32);
  size_t size = seed.size();
  // For Ed25519, OpenSSL's raw private key is the 32-byte seed, from which the public key is
  // derived again below.
  openssl::Require(EVP_PKEY_get_raw_private_key(key.get(), openssl::Out(seed.Writable()), &size) == 1);
  const auto pair = QX_TRY(crypto::Ed25519PrivateKey::FromSeed(seed));

  WireKey wire{.Algorithm = "ssh-ed25519"};
  wire.Public.String(wire.Algorithm).String(pair.PublicKey());
  // The private half repeats the public one and adds a 64-byte string, the seed followed by the
  // public key. The temporary Wire lives until the end of the statement, so the view handed to
  // String stays valid.
  wire.Private.Raw(wire.Public.Bytes()).String(Wire().Raw(seed).Raw(pair.PublicKey()).Bytes());
  return wire;
}

bool isRSA(const openssl::Key& key) { return EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_RSA; }

Result<WireKey> wireKeyOf(const openssl::Key& key) {
  if (isRSA(key)) return rsaWireKey(key);
  if (EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_ED25519) return ed25519WireKey(key);
  return Fail("unsupported key type provided");
}

Result<openssl::Key> parsePrivateKey(std::string_view pem) {
  const std::optional<PEMBlock> block = DecodePEM(pem);
  if (!block) return Fail("invalid PEM private key passed in, decoding did not find a key");
  // The end line's own line break is not part of Rest, but one further blank line is enough to be
  // refused. Text ahead of the block is skipped without complaint.
  if (!block->Rest.empty()) return Fail("PEM block contains more than just private key");

  // The d2i functions move this pointer past what they read, so they get a local one.
  const unsigned char* input = openssl::In(block->Bytes);
  const auto size = static_cast<long>(block->Bytes.size());
  if (block->Type == kPKCS8Type) {
    const PKCS8 info(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &input, size));
    if (openssl::Key key{info ? EVP_PKCS82PKEY(info.get()) : nullptr}) return key;
    return errors::Wrap(openssl::Failure("malformed key"),
                        "error during parsing from PKCS#8, invalid PEM private key passed in");
  }
  if (block->Type == kPKCS1Type) {
    if (openssl::Key key{d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &input, size)}) return key;
    return errors::Wrap(openssl::Failure("malformed key"),
                        "error during parsing from PCKS#1, invalid PEM private key passed in");
  }
  return Fail("unsupported key type {} passed with the PEM", Quote(block->Type));
}

Result<std::string> encodePKCS8(const openssl::Key& key) {
  const PKCS8 info(EVP_PKEY2PKCS8(key.get()));
  // With a null output the call only measures; the second call writes into a buffer of that size.
  const int size = info ? i2d_PKCS8_PRIV_KEY_INFO(info.get(), nullptr) : 0;
  if (size <= 0) return openssl::Failure("failed to encode the private key");
  SecretBytes der = SecretBytes::Zeros(size);
  unsigned char* output = openssl::Out(der.Writable());
  // This advances output to the end of what it wrote, while der still covers the encoding from its
  // start.
  i2d_PKCS8_PRIV_KEY_INFO(info.get(), &output);
  return EncodePEM(kPKCS8Type, der, 64);
}

Result<KeyPair> pairOf(const openssl::Key& key) {
  // Runs first because it refuses other key types; below, a key that is not RSA must be Ed25519.
  // The fingerprint hashes the same bytes that the public line carries in base64, and its 32 bytes
  // give 43 characters without padding.
  const WireKey wire = QX_TRY(wireKeyOf(key));
  std::string pem = QX_TRY(encodePKCS8(key));
  return KeyPair{
      .PrivateKey = std::move(pem),
      .PublicKey = fmt::format("{} {}", wire.Algorithm, base64::Encode(wire.Public.Bytes())),
      .Fingerprint = "SHA256:" + base64::RawEncode(crypto::SHA256(wire.Public.Bytes())),
      .Type = isRSA(key) ? "rsa" : "ed25519",
      .Length = isRSA(key) ? EVP_PKEY_get_bits(key.get()) : 0,
  };
}

Result<openssl::Key> generate(SSHKeyType type, int length) {
  if (type == SSHKeyType::kRSA) {
    if (length != 2048 && length != 3072 && length != 4096)
      return Fail("invalid RSA key length, must be 2048, 3072 or 4096");
    return openssl::GenerateRSAKey(length);
  }
  if (type != SSHKeyType::kEd25519) return Fail("provided key-type is not supported");
  if (openssl::Key key{EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")}) return key;
  return openssl::Failure("failed to generate Ed25519 key");
}

// See PROTOCOL.key in OpenSSH's sources.
std::string encodeOpenSSH(const WireKey& key, std::string_view itemID) {
  const std::string check = crypto::SHA256(itemID).substr(0, 4);
  Wire section;
  // Readers compare the two copies to tell whether the section was decrypted correctly, so they
  // must be equal.
  section.Raw(check).Raw(check).Raw(key.Private.Bytes()).String(/*comment*/ "");
  // The padding counts 1, 2, 3 and so on up to a multiple of 8: a section of 133 bytes gets 01 02
  // 03 and ends at 136. It is never longer than seven bytes.
  for (char padding = 1; section.Bytes().size() % 8 != 0; ++padding) section.Raw({&padding, 1});

  Wire file;
  // The explicit length of 15 keeps the zero byte that ends the magic; built from the literal
  // alone, the view would stop before it.
  file.Raw(std::string_view("openssh-key-v1\0", 15));
  file.String(/*cipher*/ "none").String(/*KDF*/ "none").String(/*KDF options*/ "");
  file.Uint32(/*keys*/ 1).String(key.Public.Bytes()).String(section.Bytes());
  return EncodePEM(kOpenSSHType, file.Bytes(), 70);
}

}  // namespace

Result<SSHKeyType> KeyType(std::string_view word) {
  if (text::EqualFold(word, "ed25519")) return SSHKeyType::kEd25519;
  if (text::EqualFold(word, "rsa")) return SSHKeyType::kRSA;
  return Fail("Invalid key type.");
}

Result<KeyPair> New(SSHKeyType type, int length) { return pairOf(QX_TRY(generate(type, length))); }

Result<KeyPair> Parse(std::string_view pem) { return pairOf(QX_TRY(parsePrivateKey(pem))); }

Result<std::string> GetOpenSSHPrivateKey(std::string_view pem, std::string_view itemID) {
  // This has to come before parsing, since parsePrivateKey accepts only the PKCS#8 and PKCS#1
  // types and would refuse such a text.
  if (pem.starts_with(PEMBeginLine(kOpenSSHType))) return std::string(pem);
  const openssl::Key key = QX_TRY(parsePrivateKey(pem));
  const Result<WireKey> wire = wireKeyOf(key);
  if (!wire) return errors::Wrap(wire.error(), "marshaling to OpenSSH format failed");
  return encodeOpenSSH(*wire, itemID);
}

}  // namespace qx::sshgen
