/*
 * Checks the generators of random numbers, one-time codes, passwords, tokens and SSH keys against
 * results worked out elsewhere: published vectors, counts done by hand, and the openssl and
 * ssh-keygen programs. Each test builds its own input, and two small helpers turn a secret into a
 * code and a set of character classes into a password recipe. Failures are pinned as well as
 * successes: by a fragment of the error's text, by changing a token one character at a time, or by
 * the death of the process once random bytes run out.
 */
#include <cmath>
#include <set>

#include "base/encoding/encoding.h"
#include "base/text/strings.h"
#include "security/paseto/paseto.h"
#include "security/random/random.h"
#include "security/spg/spg.h"
#include "security/sshgen/pem.h"
#include "security/sshgen/sshgen.h"
#include "security/totp/totp.h"
#include "support/testing.h"

namespace qx {
namespace {

TEST(Random, RejectsBiasedDrawsAndStopsWithoutASource) {
  // For n = 10, draws below 5 are rejected.
  io::StringReader source(MUST(hex::Decode("04000000000000000101000000000000")));
  // The source holds two little-endian draws. The first, 4, is rejected; the second is 0x0101 =
  // 257, and 257 mod 10 = 7 gives 107. Both are then spent, so a further draw finds the source
  // empty, while a string of length 0 needs none.
  random::Generator generator(source);
  EXPECT_EQ(generator.UIntRange(100, 110), 107U);
  EXPECT_EQ(generator.String("ab", 0), "");

  // In this style the child process runs this test again from its start up to the dying statement,
  // so it empties the source by itself before it calls UInt64.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(generator.UInt64(), "Random source failure");
  EXPECT_DEATH(random::Intn(1), "UIntn called with n < 2");
}

std::string codeOf(std::string_view value, int64_t time) {
  return MUST(MUST(totp::NewGenerator(value)).Generate(time));
}

TEST(TOTP, MatchesRFC6238) {
  // 70 characters, cut below to 20, 32 or 64, the output size of each hash. With no period in the
  // URL a step lasts 30 seconds, so time 59 falls in step 1.
  const std::string seed = text::Repeat("1234567890", 7);
  const std::tuple<const char*, size_t, const char*, const char*, const char*> cases[] = {
      {"SHA1", 20, "94287082", "07081804", "65353130"},
      {"SHA256", 32, "46119246", "68084774", "77737706"},
      {"sha512", 64, "90693936", "25091201", "47863826"},
  };
  for (const auto& [algorithm, size, early, middle, late] : cases) {
    const std::string url = fmt::format("otpauth://totp/x?secret={}&digits=8&algorithm={}",
                                        base32::Encode(seed.substr(0, size)), algorithm);
    EXPECT_EQ(codeOf(url, 59), early);
    EXPECT_EQ(codeOf(url, 1111111109), middle);
    EXPECT_EQ(codeOf(url, 20000000000), late);
  }
}

TEST(TOTP, ReadsLeniently) {
  const std::string url = "otpauth://totp/A B?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&";
  // At time 59 the step is 1, whose whole number is 1094287082; the codes are its last digits.
  // Numbers take C's prefixes: 010 is octal 8, while 08 is no octal number and leaves six digits.
  // Periods of 300 and 0 fall back to 30; had 300 been used, the step would be 0 and the code
  // 755224, as with 0x3C = 60. ABC counts as ABCA.
  const std::pair<std::string, std::string> cases[] = {
      {"gezd gnbv-gy3t%20qojq gezd gnbv gy3t qojq 01", "287082"},
      {url + "digits=08&period=300&algorithm=sha3", "287082"},
      {url + "digits=010&period=0", "94287082"},
      {url + "period=0x3C", "755224"},
      {url + "digits=0", "0"},
      {url + "digits=64", std::string(54, '0') + "1094287082"},
      {"ABC", codeOf("ABCA", 59)},
  };
  for (const auto& [value, code] : cases) EXPECT_EQ(codeOf(value, 59), code) << value;
}

TEST(TOTP, GivesErrorsRatherThanWrongCodes) {
  EXPECT_TRUE(FailsWith(totp::NewGenerator("otpauth://totp/x?issuer=y"), "No secret was set"));
  for (const char* value : {"0189", "otpauth://totp/?secret=0189", "otpauth://totp/%zz?secret=GEZD0189",
                            " otpauth://totp/x?secret=GEZD0189", "otpauth://totp/x?secret=GEZD0189;a"}) {
    const auto generator = totp::NewGenerator(value);
    EXPECT_FALSE(generator) << value;
    // 0189 is part of each secret, so finding it in the message would mean that errors give
    // secrets away.
    EXPECT_THAT(ErrorText(generator), Not(HasSubstr("0189")));
  }
  // An HMAC with MD5 has 16 bytes, and the low four bits of its last byte say where the code's
  // four bytes start. Offset 12 reads bytes 12 to 15; from 13 on they would pass the end, so
  // Generate has to fail. A period of 1 makes the time itself the counter.
  const totp::Generator md5 =
      MUST(totp::NewGeneratorFromSecret("GEZDGNBV", {.Algorithm = crypto::Hash::kMD5, .Period = 1}));
  for (char step = 0; step < 64; ++step) {
    // The counter is hashed as eight big-endian bytes. Steps stay below 64, so only the last byte
    // is ever set.
    const std::string mac = crypto::HMAC(crypto::Hash::kMD5, "12345", std::string(7, '\0') + step);
    EXPECT_EQ(md5.Generate(step).ok(), (mac.back() & 15) <= 12);
  }
}

spg::CharRecipe recipeOf(spg::CTFlag classes, int length) {
  return {.Length = length, .Allow = classes, .Require = classes, .Exclude = spg::kAmbiguous};
}

TEST(PasswordGenerator, MeetsItsRecipe) {
  constexpr spg::CTFlag kAll = spg::kLetters | spg::kDigits | spg::kSymbols;
  std::set<char> seen;
  for (int i = 0; i < 400; ++i) {
    const std::string password = MUST(recipeOf(kAll, 5).Generate()).Text;
    ASSERT_THAT(password, SizeIs(5));
    for (const char* pattern : {"[A-Z]", "[a-z]", "[0-9]", "[!@._*-]"})
      ASSERT_THAT(password, ::testing::ContainsRegex(pattern));
    ASSERT_FALSE(text::ContainsAny(password, "0O1Il5S"));
    seen.insert(password.begin(), password.end());
  }
  // 52 letters, 10 digits and 6 symbols, less the seven ambiguous characters, leave 61. With 2000
  // characters drawn, missing one by chance is all but impossible.
  EXPECT_THAT(seen, SizeIs(61));
  // Free draws would give 32 * log2(61) = 189.78 bits. Passwords that lack a required class cannot
  // occur, which takes off the rest.
  EXPECT_NEAR(MUST(recipeOf(kAll | spg::kAmbiguous, 32).Generate()).Entropy, 189.70, 0.01);
  // Length counts characters, not bytes: this text takes four bytes in UTF-8.
  EXPECT_EQ(MUST(spg::CharRecipe{.Length = 2, .AllowChars = "é"}.Generate()).Text, "éé");
  // Of the nine pairs over "abc", only "aa" and "cc" miss a set.
  EXPECT_FLOAT_EQ((spg::CharRecipe{.Length = 2, .RequireSets = {"ab", "bc"}}.Entropy()), std::log2(7.0F));

  // Four required classes cannot fit in three places. In four places they fit in 24 * 23 * 25 * 7
  // * 6 of 61^4 ways, about 4% of draws, and the chance of finding none is still too high for the
  // generator.
  EXPECT_TRUE(FailsWith(recipeOf(kAll, 3).Generate(), "valid password (1) is too high"));
  EXPECT_TRUE(FailsWith(recipeOf(kAll, 4).Generate(), "valid password (0.0001"));
  EXPECT_TRUE(FailsWith(recipeOf(kAll, 0).Generate(), "passwords of length 0"));
  EXPECT_TRUE(FailsWith(recipeOf(spg::kAmbiguous, 8).Generate(), "no characters"));
}

// The standard's vectors 4-S-1 and 4-E-1.
TEST(PASETO, MatchesPublishedVectors) {
  const auto signer = MUST(paseto::SecretKey::FromSeed(
      MUST(hex::Decode("b4cbfb43df4ce210727d953e4a713307fa19bb7d9f85041438d9e11b942a3774"))));
  // The signature covers the exact bytes of the encoded claims, so another order or spacing of
  // them would change the token.
  const paseto::Token token{.Claims = {{"data", "this is a signed message"}, {"exp", "2022-01-01T00:00:00+00:00"}}};
  EXPECT_EQ(paseto::Sign(token, signer, ""),
            "v4.public.eyJkYXRhIjoidGhpcyBpcyBhIHNpZ25lZCBtZXNzYWdlIiwiZXhwIjoiMjAyMi0wMS0wMVQwMDowMDowMCswMDowMCJ9"
            "bg_XBBzds8lTZShVlwwKSgeKpLT3yukTw6JUz3W4h_ExsQV-P0V54zemZDcAxFaSeef1QlXEFtkqxT1ciiQEDA");

  // Encryption takes a random nonce and cannot be compared with a fixed token as the signature is,
  // so this vector is only opened.
  const std::string key = MUST(hex::Decode("707172737475767778797a7b7c7d7e7f808182838485868788898a8b8c8d8e8f"));
  const paseto::Token opened = MUST(paseto::Decrypt(
      "v4.local.AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAQAr68PS4AXe7If_ZgesdkUMvSwscFlAl1pk5HC0e8kApeaqMfGo_7"
      "OpBnwJOAbY9V7WU6abu74MmcUE8YWAiaArVI8XJ5hOb_4v9RmDkneN0S92dx0OW4pgy7omxgf3S8c3LlQg",
      key, ""));
  EXPECT_EQ(MUST(opened.GetString("data")), "this is a secret message");
}

TEST(PASETO, AuthenticatesEveryCharacterAndTheAssertion) {
  const paseto::Token token{.Claims = {{"a", "b"}}, .Footer = "footer"};
  const auto signer = paseto::SecretKey::Generate();
  const std::string key = random::NBytes(32);
  const auto check = [&](const std::string& good, paseto::Purpose purpose, const auto& open) {
    EXPECT_EQ(MUST(open(good, "assertion")).Claims, token.Claims);
    EXPECT_EQ(MUST(paseto::UnverifiedFooter(good, purpose)), "footer");
    // The assertion is authenticated but not carried in the token, so the reader has to supply the
    // same one.
    EXPECT_FALSE(open(good, "other"));
    for (size_t i = 0; i < good.size(); ++i) {
      std::string changed = good;
      // The claims take 9 bytes and the signature 64: 73 bytes, or 98 base64 characters, the last
      // with four unused bits. Flipping its low bit changes no decoded byte, and must be refused
      // all the same.
      changed[i] ^= 1;
      EXPECT_FALSE(open(changed, "assertion")) << i;
      EXPECT_FALSE(open(good.substr(0, i), "assertion")) << i;
    }
  };
  check(paseto::Sign(token, signer, "assertion"), paseto::Purpose::kPublic,
        [&](const std::string& text, const char* implicit) {
          return paseto::Verify(text, signer.PublicKey(), implicit);
        });
  check(MUST(paseto::Encrypt(token, key, "assertion")), paseto::Purpose::kLocal,
        [&](const std::string& text, const char* implicit) { return paseto::Decrypt(text, key, implicit); });
  EXPECT_FALSE(paseto::Encrypt(token, "short", ""));
}

TEST(PASETO, ChecksClaims) {
  const time::Time start = time::Time::FromUnix(1000);
  paseto::Token token{.Claims = {{"aud", "us"}}};
  EXPECT_TRUE(FailsWith(token.CheckNotExpired(start), "no claim"));
  token.SetTime("iat", start);
  token.SetTime("nbf", start + 1s);
  token.SetTime("exp", start + 2s);
  // The expiry second itself still counts as valid; one second later does not.
  EXPECT_OK(token.CheckNotExpired(start + 2s));
  EXPECT_TRUE(token.CheckNotExpired(start + 3s).error().Is(paseto::ErrExpired));
  EXPECT_TRUE(FailsWith(token.CheckValidAt(start - 1s), "was issued"));
  EXPECT_TRUE(FailsWith(token.CheckValidAt(start), "not before time"));
  EXPECT_OK(token.CheckValidAt(start + 1s));
  EXPECT_TRUE(FailsWith(token.CheckValidAt(start + 3s), "expires"));
  EXPECT_OK(token.CheckAudience("us"));
  EXPECT_FALSE(token.CheckAudience("them"));
  // There is no issuer claim, and a missing one does not equal an empty one.
  EXPECT_FALSE(token.CheckIssuer(""));
}

TEST(SSH, OpenSSHReadsAndSignsWithOurKeys) {
  for (const char* type : {"Ed25519", "RSA"}) {
    const sshgen::KeyPair pair = MUST(sshgen::New(MUST(sshgen::KeyType(type)), 2048));
    EXPECT_EQ(pair.Length, pair.Type == "rsa" ? 2048 : 0);
    EXPECT_EQ(Shell("openssl pkey", pair.PrivateKey), pair.PrivateKey);
    EXPECT_THAT(Shell("ssh-keygen -lf -", pair.PublicKey + "\n"), HasSubstr(" " + pair.Fingerprint + " "));

    const TempDir dir;
    const std::string exported = MUST(sshgen::GetOpenSSHPrivateKey(pair.PrivateKey, "abc"));
    dir.Write("key", exported);
    dir.Write("signers", "me " + pair.PublicKey + "\n");
    // The list of signers doubles as the signed message: signing writes signers.sig beside it, and
    // verifying reads the same file from standard input.
    EXPECT_THAT(Shell("cd " + text::ShellQuote(dir.Path()) +
                      " && ssh-keygen -q -Y sign -f key -n test signers &&"
                      " ssh-keygen -Y verify -f signers -I me -n test -s signers.sig < signers"),
                StartsWith("Good"));
    EXPECT_THAT(text::Lines(exported)[1], SizeIs(70));
    // The OpenSSH format stores one check number twice in a row. Here it is repeatable for the
    // same arguments, without which the PKCS#1 form below could not export to the very same text.
    EXPECT_THAT(hex::Encode(sshgen::DecodePEM(exported)->Bytes), HasSubstr("ba7816bfba7816bf"));
    // A key already in OpenSSH form comes back as it is, whatever the second argument.
    EXPECT_EQ(MUST(sshgen::GetOpenSSHPrivateKey(exported, "other")), exported);

    if (pair.Type != "rsa") continue;
    const std::string pkcs1 =
        "A note\r\n" + text::ReplaceAll(Shell("openssl rsa -traditional", pair.PrivateKey), "\n", "\r\n");
    EXPECT_EQ(MUST(sshgen::GetOpenSSHPrivateKey(pkcs1, "abc")), exported);
    EXPECT_EQ(MUST(sshgen::Parse(pkcs1)).Fingerprint, pair.Fingerprint);
  }
}

TEST(SSH, RefusesOtherInput) {
  EXPECT_TRUE(FailsWith(sshgen::KeyType("dsa"), "Invalid key type."));
  EXPECT_TRUE(FailsWith(sshgen::New(sshgen::SSHKeyType::kRSA, 1024), "invalid RSA key length"));

  const std::string good = MUST(sshgen::New(sshgen::SSHKeyType::kEd25519, 0)).PrivateKey;
  // The cases go from damaged framing, through sound PEM around a bad or shortened key, to sound
  // keys of kinds that are not supported.
  const std::pair<std::string, const char*> cases[] = {
      {good.substr(0, good.size() - 3), "did not find a key"},
      {good + "\n", "contains more than just private key"},
      {" " + sshgen::EncodePEM("OPENSSH PRIVATE KEY", "x", 70), R"(unsupported key type "OPENSSH PRIVATE KEY")"},
      {sshgen::EncodePEM("PRIVATE KEY", sshgen::DecodePEM(good)->Bytes.View().substr(0, 40), 64),
       "parsing from PKCS#8"},
      {sshgen::EncodePEM("RSA PRIVATE KEY", "", 64), "parsing from PCKS#1"},
      {Shell("openssl genpkey -algorithm EC -pkeyopt group:P-256"), "unsupported key type provided"},
      {Shell("openssl genrsa -primes 3 1024"), "two primes"},
  };
  for (const auto& [pem, error] : cases) EXPECT_TRUE(FailsWith(sshgen::GetOpenSSHPrivateKey(pem, "abc"), error));
}

}  // namespace
}  // namespace qx
