/*
 * Compares the crypto code with published vectors, with openssl and other command line tools, and
 * with itself over damaged keys, messages and tokens. Two keysets, parent and child, are generated
 * on first use and shared by the tests as constants, so a test that needs a different key copies a
 * record, edits it and imports it again. withDER is the bridge to openssl: it writes numbers out
 * as a file that a shell script then reads. Many refusals are matched by a piece of their message,
 * so that input turned down for the wrong reason still fails the test.
 */
#include "base/encoding/encoding.h"
#include "base/os/file.h"
#include "base/task/pool.h"
#include "base/text/strings.h"
#include "security/crypto/keyset.h"
#include "security/crypto/muk.h"
#include "security/crypto/primitives.h"
#include "security/jwt/jwt.h"
#include "security/keygen/keygen.h"
#include "support/testing.h"

namespace qx::crypto {
namespace {

std::string unhex(std::string_view digits) { return MUST(hex::Decode(digits)); }
std::string decoded(std::string_view text) { return MUST(base64::RawURLDecode(text)); }

// Changes the last decoded byte rather than the last character, so the result is still valid
// base64 and the damage reaches the check behind the decoder. The text must not decode to nothing,
// since back needs a byte.
std::string flipped(std::string_view text) {
  std::string bytes = decoded(text);
  bytes.back() ^= 1;
  return base64::RawURLEncode(bytes);
}

const KeysetV1& parent() {
  static const KeysetV1 keyset = MUST(keygen::GenerateKeysetV1WithKID("parent"));
  return keyset;
}

const KeysetV1& child() {
  static const KeysetV1 keyset = MUST(keygen::GenerateKeysetV1WithKID("child"));
  return keyset;
}

// Runs the script with the key that an ASN.1 description gives in ./key.der.
std::string withDER(const TempDir& dir, std::string_view description, std::string_view script,
                    std::string_view input = {}) {
  // The lines of the description become the members of one SEQUENCE, in the order given, so
  // callers must keep the order of the format that they imitate.
  dir.Write("key.conf", fmt::format("asn1=SEQUENCE:key\n[key]\n{}", description));
  // The script runs inside dir, so files that it leaves there are found by a later call with the
  // same dir. key.der is written anew each time.
  return Shell(fmt::format("cd {} && openssl asn1parse -genconf key.conf -noout -out key.der && {}",
                           text::ShellQuote(dir.Path()), script),
               input);
}

TEST(Primitives, MatchPublishedVectors) {
  // RFC 5869, cases 1 and 3.
  const std::string ikm(22, '\x0b');
  EXPECT_EQ(hex::Encode(HKDF(ikm, unhex("000102030405060708090a0b0c"), unhex("f0f1f2f3f4f5f6f7f8f9"), 42)),
            "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
  EXPECT_EQ(hex::Encode(HKDF(ikm, {}, {}, 42)),
            "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8");
  // With no input key and no info, one block is left to work out by hand: the extract step keyed
  // with the salt, then the expand step over the counter byte 1. It also shows that the length
  // defaults to 32 bytes.
  EXPECT_EQ(HKDF({}, "salt", {}).View(), HMACSHA256(HMACSHA256("salt", {}), "\x01"));

  // McGrew and Viega's GCM test cases 2, 8 and 14.
  const std::pair<size_t, const char*> cases[] = {
      {16, "0388dace60b6a392f328c2b971b2fe78ab6e47d42cec13bdf53a67b21257bddf"},
      {24, "98e7247c07f0fe411c267e4384b0f6002ff58d80033927ab8ef4d4587514f0fb"},
      {32, "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919"},
  };
  const std::string nonce(12, '\0');
  const std::string plaintext(16, '\0');
  for (const auto& [size, sealed] : cases) {
    const std::string key(size, '\0');
    // The sealed text is 16 bytes of ciphertext followed by the 16 byte tag, hence 64 digits.
    // Opening it with additional data that was not there at sealing has to fail.
    EXPECT_EQ(hex::Encode(MUST(SealGCM(key, nonce, plaintext))), sealed);
    EXPECT_EQ(MUST(OpenGCM(key, nonce, unhex(sealed))), plaintext);
    EXPECT_TRUE(OpenGCM(key, nonce, unhex(sealed), "other").error().Is(ErrAuthentication));
  }
}

TEST(Primitives, AgreeWithOpenSSL) {
  const std::string kdf = "openssl kdf -binary -keylen 32 -kdfopt digest:SHA256 -kdfopt salt:s ";
  EXPECT_EQ(HKDF("k", "s", "i").View(), Shell(kdf + "-kdfopt key:k -kdfopt info:i HKDF"));
  EXPECT_EQ(MUST(PBKDF2("p", "s", 1000)).View(), Shell(kdf + "-kdfopt pass:p -kdfopt iter:1000 PBKDF2"));
  EXPECT_FALSE(PBKDF2("p", "s", 0));
  // Cut to 32 bits this count would be 1, so it must be refused and not shortened.
  EXPECT_FALSE(PBKDF2("p", "s", (int64_t{1} << 32) + 1));

  const std::string secret(32, 'k');
  const keygen::ShareSecrets share = MUST(keygen::DeriveShareSecrets(secret));
  const auto derive = [&](std::string_view label, std::string_view filter) {
    return Shell(
        fmt::format("openssl kdf -binary -keylen 32 -kdfopt digest:SHA256 -kdfopt key:{} -kdfopt info:{} HKDF {}",
                    secret, label, filter));
  };
  // Keeps 16 of the 32 bytes and writes them in lower case base32 without padding, which comes to
  // 26 characters.
  constexpr std::string_view kShortForm = "| head -c 16 | base32 | tr -d '=\\n' | tr A-Z a-z";
  EXPECT_EQ(share.Key.View(), derive("share_item_encryption_key", ""));
  EXPECT_EQ(share.UUID, derive("share_item_uuid", kShortForm));
  EXPECT_EQ(share.Token, derive("share_item_token", kShortForm));
}

TEST(SymmetricKey, RefusesDamagedMessages) {
  const SymmetricKey key = ImportRawSymmetricKey(std::string(16, 'k'), "id");
  EXPECT_EQ(
      key.JWK().JSON(),
      R"({"alg":"A256GCM","kid":"id","k":"a2tra2tra2tra2tra2traw","key_ops":["encrypt","decrypt"],"ext":true,"kty":"oct"})");
  const JweB good = MUST(key.EncryptV1(""));
  EXPECT_NE(good.IV, MUST(key.EncryptV1("")).IV);
  EXPECT_EQ(json::Encode(good),
            fmt::format(R"({{"kid":"id","enc":"A256GCM","cty":"velmo+jwk+json","iv":"{}","data":"{}"}})", good.IV,
                        good.Data));

  // Each call starts from the good message and replaces one member, so the refusal can only come
  // from that change.
  const auto open = [&](std::string JweB::*member, std::string value) {
    JweB message = good;
    message.*member = std::move(value);
    return key.DecryptV1(message);
  };
  // Padding is accepted: the empty plaintext leaves only the 16 byte tag, 22 characters, and ==
  // fills these up to 24.
  EXPECT_EQ(MUST(open(&JweB::Data, good.Data + "==")), "");
  EXPECT_TRUE(FailsWith(open(&JweB::KID, "ID"), "with KID ID using KID id"));
  EXPECT_TRUE(FailsWith(open(&JweB::Enc, "A128GCM"), "expected A256GCM, got A128GCM"));
  EXPECT_TRUE(FailsWith(open(&JweB::IV, ""), "Invalid iv in the message: 0"));
  EXPECT_TRUE(FailsWith(open(&JweB::Data, flipped(good.Data)), "authentication failed"));
  EXPECT_TRUE(FailsWith(open(&JweB::Data, good.Data.substr(0, 20)), "authentication failed"));
  // The import lets a key of 20 bytes through; its size is refused only when it is used.
  EXPECT_TRUE(FailsWith(ImportRawSymmetricKey(std::string(20, 'k'), "id").DecryptV1(good), "key size 20"));
}

TEST(RSA, AgreesWithOpenSSL) {
  jwk::RSAPrivateKey record = parent().EncryptionKeyPair.JWK();
  EXPECT_EQ(record.E, "AQAB");
  std::string description = "version=INTEGER:0\n";
  for (const std::string& number :
       {record.N, record.E, record.D, record.P, record.Q, record.Dp, record.Dq, record.Qi}) {
    // The key file is a version and eight numbers in the order of the loop. The growing length of
    // the description gives each line a name of its own, since a repeated name in the section
    // would replace the earlier one.
    description += fmt::format("n{}=INTEGER:0x{}\n", description.size(), hex::Encode(decoded(number)));
  }
  const TempDir dir;
  EXPECT_THAT(withDER(dir, description, "openssl rsa -inform DER -in key.der -check -noout"), HasSubstr("ok"));

  for (const auto& [alg, hash] : {std::pair{kRSAOAEP, "sha1"}, {kRSAOAEP256, "sha256"}}) {
    record.Alg = alg;
    const RSAPrivateKey key = MUST(RSAPrivateKeyFromJWK(record));
    const std::string tool =
        fmt::format("openssl pkeyutl -inkey key.der -pkeyopt rsa_padding_mode:oaep -pkeyopt rsa_oaep_md:{} ", hash);
    JweB message = MUST(key.EncryptV1("ours"));
    EXPECT_EQ(withDER(dir, description, tool + "-decrypt", decoded(message.Data)), "ours");
    message.Data = base64::RawURLEncode(withDER(dir, description, tool + "-encrypt", "theirs"));
    EXPECT_EQ(MUST(key.DecryptV1(message)), "theirs");

    const Jwe jwe = MUST(key.EncryptV2("content"));
    // Takes the message apart by hand: openssl unwraps the content key, and GCM then opens the
    // ciphertext with the tag behind it and the encoded header as additional data.
    const std::string contentKey = withDER(dir, description, tool + "-decrypt", decoded(jwe.EncryptedKey));
    EXPECT_EQ(MUST(OpenGCM(contentKey, decoded(jwe.IV), decoded(jwe.Ciphertext) + decoded(jwe.Tag), jwe.Protected)),
              "content");
  }
}

TEST(RSA, RefusesDamagedMessages) {
  const RSAPrivateKey& key = parent().EncryptionKeyPair;
  // OAEP with SHA-1 takes two hashes and two bytes from the 256 bytes of the modulus: 256 - 2 * 20
  // - 2 = 214 is the longest message.
  EXPECT_OK(key.EncryptV1(std::string(214, 'x')));
  EXPECT_FALSE(key.EncryptV1(std::string(215, 'x')));

  const Jwe good = MUST(key.EncryptV2("content"));
  EXPECT_EQ(decoded(good.Protected), R"({"typ":"jose+json","alg":"RSA-OAEP","enc":"A256GCM","kid":"parent"})");
  for (const auto member : {&Jwe::Protected, &Jwe::EncryptedKey, &Jwe::IV, &Jwe::Ciphertext, &Jwe::Tag}) {
    for (const std::string& value : {flipped(good.*member), (good.*member).substr(4), std::string()}) {
      Jwe message = good;
      message.*member = value;
      EXPECT_FALSE(key.DecryptV2(message));
    }
  }
  // Each edit also breaks the authentication, so the first four messages show that the header's
  // fields are checked before the content is opened. The added space changes no field, only the
  // bytes, and is caught by the authentication alone.
  const std::tuple<const char*, const char*, const char*> edits[] = {
      {"parent", "other", "kid mismatch"}, {"OAEP", "OAEP-256", "alg mismatch"}, {"A256", "A128", "header.Enc"},
      {"jose", "other", "header.Typ"},     {"{", "{ ", "authentication failed"},
  };
  for (const auto& [from, to, error] : edits) {
    Jwe message = good;
    message.Protected = base64::RawURLEncode(text::ReplaceFirst(decoded(good.Protected), from, to));
    EXPECT_TRUE(FailsWith(key.DecryptV2(message), error));
  }
}

TEST(RSA, DamagedKeysNeverCrashOrGiveOtherPlaintext) {
  using Record = jwk::RSAPrivateKey;
  const Record good = parent().EncryptionKeyPair.JWK();
  const JweB message = MUST(parent().EncryptV1("content"));
  for (const auto member : {&Record::N, &Record::E, &Record::D, &Record::P, &Record::Q, &Record::Dp, &Record::Qi}) {
    for (const std::string& value : {flipped(good.*member), std::string("AA"), std::string()}) {
      Record record = good;
      record.*member = value;
      // The import succeeds with each damaged number, even with AA, a single zero byte, or none;
      // the damage shows in decryption.
      const auto plaintext = MUST(RSAPrivateKeyFromJWK(record)).DecryptV1(message);
      // The private values are redundant, so a key may survive the loss of one.
      EXPECT_EQ(plaintext.value_or("content"), "content");
      // An error counts as content above, so only a wrong plaintext fails there. Without the right
      // modulus there must be no plaintext at all.
      EXPECT_TRUE(member != &Record::N || !plaintext);
    }
  }
  const auto encrypt = [&](auto edit) {
    jwk::RSAPublicKey record = good.Public();
    edit(record);
    return MUST(RSAPublicKeyFromJWK(record)).EncryptV1("content");
  };
  // AQ is an exponent of 1, which would leave the padded message as it is.
  EXPECT_TRUE(FailsWith(encrypt([](auto& key) { key.E = "AQ"; }), "exponent is too small"));
  // Nine bytes whose low eight are 65537: cut to a word, the key would be another one.
  EXPECT_TRUE(FailsWith(encrypt([](auto& key) { key.E = base64::RawURLEncode(unhex("010000000000010001")); }),
                        "exponent is too large"));
  // Twelve bytes, but their value is 65537: leading zeros do not count towards the size.
  EXPECT_OK(encrypt([](auto& key) { key.E = base64::RawURLEncode(unhex("000000000000000000010001")); }));
  EXPECT_TRUE(FailsWith(encrypt([](auto& key) { key.KeyOps = {"verify"}; }), "key ops not compatible"));
  EXPECT_TRUE(FailsWith(encrypt([](auto& key) { key.Alg = "RSA1_5"; }), "unsupported"));
  EXPECT_FALSE(encrypt([](auto& key) { key.N = ""; }));
  EXPECT_TRUE(FailsWith(RSAPrivateKey().DecryptV1(message), "missing RSAPrivateKey decryptor"));
}

TEST(RSA, Fingerprint) {
  EXPECT_EQ(NewRSAFingerprint("abc", "n").Legible,
            Shell(R"(printf '3\0abcn' | sha256sum | head -c 48 | sed 's/....../& /g; s/ $//')"));
}

// RFC 7515, appendix A.3.
const jwk::ECDSAKey& rfcKey() {
  static const auto key = MUST(json::Decode<jwk::ECDSAKey>(R"({"kty":"EC","crv":"P-256",
      "x":"f83OJ3D2xF1Bg8vub9tLe1gHMzV76e8Tus9uPHvRVEU","y":"x_FEzRu9m36HLN_tue659LNpXW6pCyStikYjKIWI5a0",
      "d":"jpsQnnGQmL-YBIffH1136cspYG6-0iY7X1fCE9-E9LI"})"));
  return key;
}

TEST(ECDSA, VerifiesThePublishedSignatureAndNoOther) {
  const ECDSAPrivateKey key = MUST(ToPlatformKey(rfcKey()));
  const JWS good =
      MUST(JWS::Parse("eyJhbGciOiJFUzI1NiJ9."
                      "eyJpc3MiOiJqb2UiLA0KICJleHAiOjEzMDA4MTkzODAsDQogImh0dHA6Ly9leGFtcGxlLmNvbS9pc19yb290Ijp0cnVlfQ."
                      "DtEhU3ljbEg8L38VWAfUAqOyKAM6-Xx-F4GawxaepmXFCgfTjDxw5djxLa8ISlSApmWQxfKTUJqPP3-Kg6NU1Q"));
  EXPECT_THAT(MUST(key.VerifyRaw(good)), StartsWith(R"({"iss":"joe")"));
  EXPECT_OK(key.VerifyRaw(MUST(JWS::Parse(good.FullSerialize()))));
  // The 86 letters A decode to 64 zero bytes, so both halves of that signature are zero, which
  // ECDSA forbids. The last entry has no signature and a header that asks for none.
  for (const JWS& bad : {JWS{good.Protected, flipped(good.Payload), good.Signature},
                         JWS{good.Protected, good.Payload, flipped(good.Signature)},
                         JWS{good.Protected, good.Payload, good.Signature.substr(4)},
                         JWS{good.Protected, good.Payload, std::string(86, 'A')},
                         JWS{base64::RawURLEncode(R"({"alg":"none"})"), good.Payload, ""}}) {
    EXPECT_TRUE(FailsWith(key.VerifyRaw(bad), "failed to verify signature: "));
  }
}

TEST(ECDSA, OpenSSLAcceptsOurSignature) {
  const ECDSAPrivateKey& key = *parent().SigningKeyPair;
  const JWS message = MUST(key.SignRaw("payload"));
  EXPECT_EQ(decoded(message.Protected), R"({"alg":"ES256","typ":"JWT"})");
  // Of the 64 bytes the first 32 are r and the others s. openssl wants the two as integers in a
  // SEQUENCE, which the next withDER call builds.
  const std::string signature = hex::Encode(decoded(message.Signature));

  const TempDir dir;
  // Moved aside because the second call writes its own key.der in the same directory.
  withDER(dir, fmt::format("r=INTEGER:0x{}\ns=INTEGER:0x{}\n", signature.substr(0, 64), signature.substr(64)),
          "mv key.der sig");
  // The 04 announces an uncompressed point, the X and Y that follow, so both must have their full
  // 32 bytes.
  const std::string description = fmt::format(
      "alg=SEQUENCE:alg\npoint=FORMAT:HEX,BITSTRING:04{}\n[alg]\ntype=OID:id-ecPublicKey\ncurve=OID:prime256v1\n",
      hex::Encode(key.X + key.Y));
  EXPECT_EQ(withDER(dir, description, "openssl dgst -sha256 -verify key.der -signature sig",
                    message.Protected + "." + message.Payload),
            "Verified OK\n");
}

TEST(ECDSA, ChecksKeys) {
  const auto with = [](std::string jwk::ECDSAKey::*member, std::string_view digits) {
    jwk::ECDSAKey record = rfcKey();
    record.*member = base64::RawURLEncode(unhex(digits));
    return record;
  };
  // The import takes all three scalars and signing refuses them: a private scalar must be at least
  // 1 and less than the order of the group.
  for (const char* scalar : {"", "00", "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551"}) {
    EXPECT_TRUE(FailsWith(MUST(ECDSAFromJWK(with(&jwk::ECDSAKey::D, scalar))).SignRaw(""), "missing or out of range"));
  }
  const auto withX = [&](std::string_view digits) { return ToPlatformKey(with(&jwk::ECDSAKey::X, digits)); };
  const std::string x = hex::Encode(decoded(rfcKey().X));
  // A leading zero byte is dropped, and the JWK shows the usual 32 bytes again, while 33 bytes
  // that begin with 01 are too long.
  EXPECT_EQ(MUST(withX("00" + x)).JWK().X, rfcKey().X);
  EXPECT_TRUE(FailsWith(withX("01" + x), "not 32 bytes long"));
  EXPECT_TRUE(
      FailsWith(withX("ffffffff00000001000000000000000000000000ffffffffffffffffffffffff"), "not smaller than p"));
  EXPECT_TRUE(FailsWith(withX("01"), "not on the curve"));
  // ECDSAFromJWK does not refuse this point as ToPlatformKey does, and it pads the number 1 to 32
  // bytes, which makes 43 characters.
  EXPECT_THAT(MUST(ECDSAFromJWK(with(&jwk::ECDSAKey::X, "01"))).JWK().X, SizeIs(43));

  ECDSAPrivateKey renamed = MUST(ECDSAFromJWK(rfcKey()));
  // Encrypting renames the key itself, not just the record that it returns: both take the KID of
  // the symmetric key.
  EXPECT_EQ(MUST(renamed.EncryptWithSymKey(parent().SymKey)).PubKey.KID, "parent");
  EXPECT_EQ(renamed.KID, "parent");

  for (const char* text : {R"({"crv":"P-384"})", R"({"crv":"P-256","alg":"ES384"})"}) {
    EXPECT_TRUE(json::Decode<jwk::ECDSAPubKey>(text).error().Is(jwk::ErrValidation));
  }
}

// Cases of published vectors, with their source and licence in the file.
const json::Value& joseVectors() {
  static const json::Value vectors = MUST(json::Parse(MUST(os::ReadFile(SourcePath("tests/data/jose_vectors.json")))));
  return vectors;
}

const json::Value& vector(std::string_view list, int64_t tcId) {
  for (const json::Value& found : joseVectors()[list].Elements()) {
    if (found["tcId"].Int() == tcId) return found;
  }
  ADD_FAILURE() << "no case " << tcId;
  static const json::Value none;
  return none;
}

Result<std::string> verifyWith(const json::Value& key, std::string_view jws) {
  const ECDSAPublicKey verifier = QX_TRY(ToPlatformKey(QX_TRY(json::Decode<jwk::ECDSAPubKey>(json::Encode(key)))));
  return verifier.VerifyRaw(QX_TRY(JWS::Parse(jws)));
}

// A signature has one spelling: what changes its text without the key is refused, so that a log of signed entries
// cannot be rewritten and still hash the same way.
TEST(ECDSA, RefusesEverySpellingOfASignatureButItsOwn) {
  const json::Value& valid = vector("verify", 18);
  const std::string jws = valid["jws"].String();
  EXPECT_EQ(MUST(verifyWith(valid["key"], jws)), "foo");
  ASSERT_TRUE(jws.ends_with('A'));  // the signature's last character carries two unused bits
  // A, B and D stand for 0, 1 and 3, so only bits past the last whole byte change, and a lenient
  // decoder would read the same signature from each. One that skips line breaks would do so with
  // the other three.
  const std::string respelt[] = {
      jws.substr(0, jws.size() - 1) + "B",
      jws.substr(0, jws.size() - 1) + "D",
      jws.substr(0, jws.size() - 20) + "\n" + jws.substr(jws.size() - 20),
      jws + "\r\n",
      jws + "\n",
  };
  for (const std::string& text : respelt) {
    EXPECT_TRUE(FailsWith(verifyWith(valid["key"], text), "illegal base64 data")) << text;
  }
}

// A key marked for another use or type does not verify, though its point and the signature are sound.
TEST(ECDSA, RefusesKeysNotMeantForVerifying) {
  const std::pair<int64_t, const char*> cases[] = {
      {354, R"(ECDSA JWK is for "enc", not for signatures)"},  // use "enc"
      {356, "ECDSA JWK key_ops do not allow verify"},          // key_ops ["encrypt"]
      {21, R"(ECDSA JWK is for "enc", not for signatures)"},   // use "enc", alg ES256
      {24, "ECDSA JWK Kty value must be `EC`, got \"RSA\""},   // kty "RSA"
  };
  for (const auto& [tcId, error] : cases) {
    const json::Value& refused = vector("verify", tcId);
    EXPECT_EQ(refused["result"].String(), "invalid");
    EXPECT_TRUE(FailsWith(verifyWith(refused["key"], refused["jws"].String()), error)) << tcId;
  }
  // Only a key for signatures, or for no stated use, verifies; an unstated type is no type.
  const json::Value& sound = vector("verify", 18);
  // The unchanged key verifies this signature, so each refusal here is due to the one member that
  // is set.
  const std::pair<const char*, const char*> marked[] = {{"use", "wrap"}, {"use", "SIG"}, {"kty", ""}, {"kty", "ec"}};
  for (const auto& [name, value] : marked) {
    json::Value key = sound["key"];
    key.Set(name, value);
    EXPECT_FALSE(verifyWith(key, sound["jws"].String()).ok()) << name << " " << value;
  }
  json::Value key = sound["key"];
  key.Set("key_ops", json::Array{"sign", "verify"});
  key.Set("use", "sig");
  EXPECT_OK(verifyWith(key, sound["jws"].String()));
  key.Set("use", "");
  EXPECT_OK(verifyWith(key, sound["jws"].String()));
}

// The vectors' messages, sealed anew under a header that claims AES-256 whatever the size of the content key.
TEST(RSA, OpensAnA256GCMMessageOnlyWithA32ByteContentKey) {
  for (const int64_t tcId : {82, 83, 84}) {
    const json::Value& found = vector("decrypt", tcId);
    const RSAPrivateKey key =
        MUST(RSAPrivateKeyFromJWK(MUST(json::Decode<jwk::RSAPrivateKey>(json::Encode(found["key"])))));
    const std::vector<std::string> parts = text::Split(found["jwe"].String(), ".");
    ASSERT_EQ(parts.size(), 5u);
    // The wrapped content key is an RSA message like any other, so DecryptV1 gives the raw key
    // when handed the second part.
    const std::string contentKey = MUST(key.DecryptV1({.KID = key.KID, .Enc = key.Alg, .Data = parts[1]}));

    Jwe message{.Protected = base64::RawURLEncode(
                    R"({"typ":"jose+json","alg":"RSA-OAEP","enc":"A256GCM","kid":"kid-rsa-enc-oaep"})"),
                .EncryptedKey = parts[1],
                .IV = parts[2]};
    const std::string plaintext = unhex(found["pt"].String());
    // The header takes part in the authentication, so a new header needs a new seal. GCM's
    // ciphertext is as long as the plaintext, and what follows it is the tag.
    const std::string sealed = MUST(SealGCM(contentKey, decoded(parts[2]), plaintext, message.Protected));
    message.Ciphertext = base64::RawURLEncode(sealed.substr(0, plaintext.size()));
    message.Tag = base64::RawURLEncode(sealed.substr(plaintext.size()));
    if (found["enc"].String() == "A256GCM") {
      EXPECT_EQ(MUST(key.DecryptV2(message)), plaintext);
    } else {
      EXPECT_TRUE(FailsWith(key.DecryptV2(message), "the content key is not 32 bytes")) << tcId;
    }
  }
}

TEST(JWT, SignsItsClaims) {
  const ECDSAPrivateKey& key = *parent().SigningKeyPair;
  jwt::SAJWT claims = jwt::NewSAJWT({[](jwt::SAJWT& c) { c.IssuedAt = time::Time::FromUnix(5, 999); }});
  // Signing checks the claims in a fixed order and stops at the first fault, so each step below
  // sets right what the last message complained of.
  EXPECT_TRUE(FailsWith(claims.SignedSerialize(key), "Subject"));
  claims.Subject = "user";
  EXPECT_TRUE(FailsWith(claims.SignedSerialize(key), "Features"));
  // The largest 64 bit number must come out digit for digit in the payload; a detour over a double
  // would round it.
  claims.AddVaults({{"v", UINT64_MAX}});
  claims.AddFeatures({"vaultaccess", "auditevents"});
  EXPECT_TRUE(FailsWith(claims.SignedSerialize(key), "at least one audience"));
  claims.Audience = {"a", "b"};
  EXPECT_TRUE(FailsWith(claims.SignedSerialize(key), "a single audience"));
  claims.Audience = {"a"};

  const std::string token = MUST(claims.SignedSerialize(key));
  const JWS message = MUST(JWS::Parse(token));
  const std::string payload = MUST(key.VerifyRaw(message));
  EXPECT_EQ(decoded(message.Protected), R"({"alg":"ES256","kid":"parent","typ":"JWT"})");
  // The fraction of the issue time is dropped. An expiry that was never set writes no exp, while
  // an empty account and token are still written.
  EXPECT_EQ(payload, R"({"iss":"com.torvane.velmo","sub":"user","aud":"a","iat":5,"jti":")" + claims.ID +
                         R"(","torvane.example/auuid":"","torvane.example/token":"",)"
                         R"("torvane.example/fts":["vaultaccess","auditevents"],)"
                         R"("torvane.example/vts":[{"u":"v","a":18446744073709551615}]})");
  EXPECT_EQ(json::Encode(MUST(json::Decode<jwt::SAJWT>(payload))), payload);
  // The hash is taken over the signature as encoded in the token, not over its decoded bytes.
  EXPECT_EQ(MUST(jwt::SignatureHash(token)), Shell("sha256sum | head -c 64", message.Signature));
  EXPECT_TRUE(FailsWith(jwt::SignatureHash(token + "."), "malformed token"));
}

TEST(JWT, OptionsApplyInOrderOverTheDefaults) {
  const jwt::SAJWT defaults = jwt::NewSAJWT();
  EXPECT_EQ(defaults.Issuer, "com.torvane.velmo");
  EXPECT_THAT(defaults.ID, SizeIs(26));
  EXPECT_TRUE(defaults.Expiry.IsZero());

  const time::Time issued = time::Time::FromUnix(100, 5);
  // A zero expiry leaves exp out. True as the first argument of FeaturesOption throws away what
  // earlier options set, so x and then y leaves y; a false after it does not list vaultaccess
  // twice.
  const jwt::SAJWT claims = jwt::NewSAJWT({
      jwt::IssuerOption("issuer"),
      jwt::IDOption("id"),
      jwt::SubjectOption("user"),
      jwt::AccountUUIDOption("account"),
      jwt::TokenOption("bearer"),
      jwt::AudienceOption({"a"}),
      jwt::IssuedAtOption(issued),
      jwt::ExpiryOption(time::Time()),
      jwt::FeaturesOption(true, {"vaultaccess"}),
      jwt::FeaturesOption(false, {"vaultaccess", "auditevents"}),
  });
  EXPECT_EQ(json::Encode(claims),
            R"({"iss":"issuer","sub":"user","aud":"a","iat":100,"jti":"id","torvane.example/auuid":"account",)"
            R"("torvane.example/token":"bearer","torvane.example/fts":["vaultaccess","auditevents"]})");
  EXPECT_EQ(jwt::NewSAJWT({jwt::ExpiryOption(issued)}).Expiry, time::Time::FromUnix(100));
  EXPECT_THAT(jwt::NewSAJWT({jwt::FeaturesOption(false, {"x"}), jwt::FeaturesOption(true, {"y"})}).Features,
              ElementsAre("y"));
}

TEST(SecretKey, ParsesLeniently) {
  // Case, spaces and dashes do not matter, and 0, o and 1 are skipped. The prefix sets the length:
  // 33 characters for A2, 34 for A3 and K9. In the first case the surplus bcd is cut off.
  const std::pair<const char*, const char*> cases[] = {
      {"a3 abcdef 0o1 ghjklm npqrs tvwxy z2345 6789a bcd", "A3-ABCDEF-GHJKLM-NPQRS-TVWXY-Z2345-6789A"},
      {"A2ABCDEFGHJKLMNPQRSTVWXYZ23456789", "A2-ABCDEF-GHJKL-MNPQR-STVWX-YZ234-56789"},
      {"K9ABCDEFGHJKLMNPQRSTVWXYZ23456789A", "K9-ABCDEF-GHJKLM-NPQRS-TVWXY-Z2345-6789A"},
      {"A2ABCDEFGHJKLMNPQRSTVWXYZ2345678", "invalid account key v2 length"},
      {"A3ABCDEFGHJKLMNPQRSTVWXYZ23456789", "invalid account key v3 length"},
      {"K9ABCDEFGHJKLMNPQRSTVWXYZ23456789", "invalid account key length"},
      {"-a-", "invalid account key format length 1"},
  };
  for (const auto& [typed, wanted] : cases) {
    const auto key = NewSecretKey(typed);
    EXPECT_EQ(key ? key->String() : ErrorText(key), wanted);
  }
  const SecretKey key = GenerateSecretKey("A3");
  EXPECT_TRUE(MUST(NewSecretKey(key.String())) == key);
}

// Goes through JSON as a saved record would, so that the version has to be recognised from the
// text.
EncryptedKeyset stored(const auto& record) { return MUST(json::Decode<EncryptedKeyset>(json::Encode(record))); }

TEST(Keyset, OpensFromThePasswordDown) {
  const SecretKey secretKey = GenerateSecretKey("A3");
  const MUK muk = MUST(GenerateNewMUK("ada@example.com", "password", secretKey));
  const EncryptedKeysetV1 primary = *MUST(stored(MUST(parent().EncryptSelf(muk))).AsV1());
  EXPECT_EQ(primary.EncryptedBy, "mp");
  // What a stolen keyset costs to guess at: written with it, and what the key was derived with.
  EXPECT_EQ(primary.EncSymKey->P2C, 100'000);
  EXPECT_EQ(muk.Params.IterationsCount, 100'000);
  EXPECT_EQ(primary.SN, 1U);
  EXPECT_THAT(primary.PubKey->KeyOps, ElementsAre("encrypt"));
  // ComputeMUK works from the parameters stored in the record. The wrong password still gives a
  // MUK; it shows up only when the keyset is opened.
  EXPECT_TRUE(
      FailsWith(primary.DecryptV1(MUST(primary.ComputeMUK("ada@example.com", "wrong", secretKey))), "authentication"));
  const KeysetV1 opened = MUST(primary.DecryptV1(MUST(primary.ComputeMUK("ada@example.com", "password", secretKey))));
  EXPECT_EQ(MUST(opened.DecryptV1(MUST(parent().SymKey.EncryptV1("own")))), "own");
  EXPECT_OK(parent().SigningKeyPair->VerifyRaw(MUST(opened.SigningKeyPair->SignRaw(""))));
  EXPECT_TRUE(FailsWith(opened.DecryptV1({.Enc = "dir"}), "cannot decrypt message with alg dir"));

  // A keyset without a signing key writes no spubKey, and the loop below checks that such a record
  // still opens.
  KeysetV1 old = child();
  old.SigningKeyPair.reset();
  EXPECT_THAT(json::Encode(MUST(old.EncryptSelf(opened))), Not(HasSubstr("spubKey")));
  Keysets keysets;
  for (const EncryptedKeyset& record :
       {stored(MUST(child().EncryptSelf(parent()))), stored(MUST(old.EncryptSelf(parent()))),
        stored(MUST(MUST(child().ToV2()).EncryptSelf(parent())))}) {
    EXPECT_EQ(MUST(record.GetEncryptedBy()), "parent");
    EXPECT_EQ(record.RawBytes(), json::Encode(record));
    const auto keyset = MUST(record.Decrypt(opened));
    EXPECT_EQ(MUST(keyset->DecryptV2(MUST(record.EncryptV2("two")))), "two");
    keysets.push_back(keyset);
    // All three records carry the UUID child. The lookup finds the keyset while it is the only one
    // and gives null as soon as two share the KID, rather than choosing one.
    EXPECT_EQ(KeysetWithKID(keysets, record.GetUUID()), keysets.size() == 1 ? keyset : nullptr);
  }
}

TEST(Keyset, ServesSeveralThreadsFromItsFirstUse) {
  // Unwrapped here and not taken from child(), which other tests may have used already: nothing
  // has been decrypted with this keyset before the threads start.
  const KeysetV1 keyset = MUST(MUST(child().EncryptSelf(parent())).DecryptV1(parent()));
  const JweB message = MUST(keyset.EncryptV1("vault key"));
  EXPECT_THAT(MUST(task::Map(std::vector(32, message), 8, [&](const JweB& m) { return keyset.DecryptV1(m); })),
              ::testing::Each("vault key"));
}

TEST(Keyset, IncompleteRecordsGiveErrors) {
  // Null and empty records decode without error; what they lack is reported when they are used.
  const auto records = MUST(json::Decode<EncryptedKeysets>(R"([{"encSymKey":null}, {}, null])"));
  EXPECT_TRUE(FailsWith(MUST(records[0].AsV1())->ComputeMUK("", "", {}), "no parameters"));
  EXPECT_TRUE(FailsWith(records[1].GetEncryptedBy(), "failed to GetHeader of EncKeyData"));
  for (const EncryptedKeyset& record : records) {
    EXPECT_TRUE(FailsWith(record.Decrypt(parent()), "missing"));
    EXPECT_TRUE(FailsWith(record.EncryptV1(""), "missing"));
  }
  EXPECT_TRUE(FailsWith(json::Decode<EncryptedKeyset>(R"({"sn":"1"})"), "data as EncryptedKeysetV2"));

  // The keys come from different keysets on purpose. In the third case only ePriKey belongs to
  // another, in the fourth only sPriKey, so each check is reached on its own.
  const json::Value rsa = json::ToValue(child().EncryptionKeyPair.JWK());
  const json::Value ec = json::ToValue(parent().SigningKeyPair->JWK());
  const std::tuple<const char*, json::Object, const char*> cases[] = {
      {"child", {{"sPriKey", ec}}, "no ePriKey"},
      {"child", {{"ePriKey", rsa}}, "no sPriKey"},
      {"parent", {{"ePriKey", rsa}, {"sPriKey", ec}}, "ePriKey.KID does not match"},
      {"child", {{"ePriKey", rsa}, {"sPriKey", ec}}, "sPriKey.KID does not match"},
  };
  for (const auto& [id, data, error] : cases) {
    const EncryptedKeysetV2 record{.UUID = id, .EncKeyData = MUST(parent().EncryptV2(json::Encode(data)))};
    EXPECT_TRUE(FailsWith(record.DecryptV2(parent()), error));
  }
}

}  // namespace
}  // namespace qx::crypto
