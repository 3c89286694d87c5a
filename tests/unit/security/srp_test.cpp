/*
 * Checks password sign-in over SRP at two levels. The account tests derive the client's secret
 * from email, password, secret key and session, and compare session key, verifier and MUK with
 * those of a separate Python program that gets the same raw inputs. The engine tests run a client
 * and a server against each other in the order the exchange demands: public values, keys, the
 * server's proof, then the client's. The last one has openssl confirm the built-in prime.
 */
#include "security/srp/srp.h"

#include "base/encoding/encoding.h"
#include "base/text/strings.h"
#include "security/crypto/account_srp.h"
#include "security/crypto/muk.h"
#include "support/testing.h"

namespace qx::crypto {
namespace {

// Spaces, capitals, a ligature and a no-break space go unprepared to both sides, so the two have
// to tidy them in the same way to agree.
constexpr std::string_view kEmail = " ÄDA@Example.com ";
constexpr std::string_view kPassword = "\tpäss ﬁve\u00A0\n";
constexpr std::string_view kSessionID = "SESSION0123456789ABCDEFGHI";

// Made once, on first use: the client, the verifier and the request to the Python program must all
// see the same key.
const SecretKey& secretKey() {
  static const SecretKey key = GenerateSecretKey("A3");
  return key;
}

// The 100 is written out again in the MUK's parameters below; the two have to stay equal for the
// comparison to hold.
UserAuth authWith(std::string method, std::string_view alg = kPBES2gHS256, std::string salt = "c2FsdA") {
  return {std::move(method), std::string(alg), 100, std::move(salt)};
}

Result<SRP> signIn(const UserAuth& auth, std::string_view sessionID = kSessionID) {
  return NewSRPWithEmailPasswordAccountKeyUserAuthSessionID(kEmail, kPassword, secretKey(), sessionID, auth);
}

TEST(AccountSRP, AgreesWithASeparateServerOnValuesOfOddLength) {
  const std::tuple<UserAuth, int, int> cases[] = {
      {authWith("SRPg-4096"), 4096, 5},
      {authWith("SRP-2048"), 2048, 2},
      {authWith("SRP-2048", kPBES2HS256), 2048, 2},
      {authWith("SRPg-2048", kPBES2HS256), 2048, 2},
  };
  for (const auto& [auth, bits, generator] : cases) {
    SCOPED_TRACE(json::Encode(auth));
    // The next line draws new public values until one has an odd number of hex digits, about one
    // in sixteen, since such a value shows up differences in padding. It keeps the computed x, so
    // the password is not worked through again.
    SRP client = MUST(signIn(auth));
    while (client.HexA().size() % 2 == 0) client = MUST(NewSRPWithComputedXSessionID(client.ComputedX(), kSessionID));

    const json::Object request{{"email", kEmail},
                               {"password", kPassword},
                               {"secretKey", secretKey().String()},
                               {"auth", json::ToValue(auth)},
                               {"sessionID", kSessionID},
                               {"A", client.HexA()},
                               {"N", srp::KnownGroup(bits)->N.Hex()},
                               {"g", generator}};
    const std::string oracle = SourcePath("tests/unit/security/sign_in_oracle.py");
    const json::Value server = MUST(json::Parse(Shell("python3 " + text::ShellQuote(oracle), json::Encode(request))));

    // The session key needs B, so this has to come first.
    ASSERT_OK(client.SetB(server["B"].String()));
    EXPECT_EQ(hex::Encode(MUST(client.SessionRawKey())), server["K"].String());
    EXPECT_EQ(MUST(VerifierForEmailPasswordAccountKeyUserAuth(kEmail, kPassword, secretKey(), auth)).Hex(),
              server["v"].String());
    // The MUK's salt is given with its base64 padding, the sign-in's without; the sign-in refuses
    // a padded one, as the next test shows.
    const MUK muk = MUST(ComputeExistingMUK(kEmail, kPassword, secretKey(), {auth.AlgString, 100, auth.Salt + "=="}));
    EXPECT_EQ(hex::Encode(muk.Key.Key), server["muk"].String());
  }
}

TEST(AccountSRP, RefusesBadParameters) {
  EXPECT_TRUE(FailsWith(signIn(authWith("SRP-1536")), "SRP group not found for method: SRP-1536"));
  EXPECT_TRUE(FailsWith(signIn(authWith("4096")), "Unknown SRP method"));
  EXPECT_TRUE(FailsWith(signIn(authWith("SRPg-" + std::string(100'000, '9'))), "Unknown SRP method"));
  EXPECT_TRUE(FailsWith(signIn(authWith("SRPg-4096", "other")), "Incompatible SRP algorithm"));
  EXPECT_TRUE(FailsWith(signIn(authWith("SRPg-4096", kPBES2gHS256, "c2FsdA==")), "base64"));
  EXPECT_TRUE(FailsWith(signIn(authWith("SRPg-4096"), ""), "Invalid SRP k value"));
  EXPECT_TRUE(FailsWith(ComputeExistingMUK("", "", secretKey(), {"PBES2-HS512"}), "unknown MUK algorithm PBES2-HS512"));

  // An SRPg method of unfamiliar size is accepted, unlike SRP-1536 above, and so is an empty salt.
  SRP client = MUST(signIn(authWith("SRPg-9999", kPBES2gHS256, "")));
  const BigInt n = srp::KnownGroup(4096)->N;
  // 0 and N are the same residue, as are 1 and N + 1, so both forms of each are refused.
  for (const std::string& b : std::vector<std::string>{"0", "1", "", "not hex", "-5", n.Hex(), (n + 1).Hex()}) {
    EXPECT_TRUE(FailsWith(client.SetB(b), "Invalid SRP B value"));
  }
  // None of the refused values was kept, so the client still counts B as unknown.
  EXPECT_TRUE(FailsWith(client.SessionRawKey(), "both A and B must be known"));
}

TEST(SRPEngine, ProvesTheServerAndThenTheClient) {
  const srp::Group group = *srp::KnownGroup(2048);
  srp::SRP client = MUST(srp::SRP::NewClient(group, BigInt::FromString("0x1 Fa")));
  // The verifier comes from the client itself, so the two agree whatever x is.
  srp::SRP server = MUST(srp::SRP::NewServer(group, MUST(client.Verifier())));
  ASSERT_OK(client.SetOthersPublic(server.EphemeralPublic()));
  ASSERT_OK(server.SetOthersPublic(client.EphemeralPublic()));

  const SecretBytes snapshot = client.MarshalBinary();
  // From here on the restored copy stands in for the client, so the proofs below also show that
  // the snapshot kept all that they need.
  client = MUST(srp::SRP::UnmarshalBinary(snapshot));
  EXPECT_TRUE(FailsWith(srp::SRP::UnmarshalBinary(snapshot.View().substr(0, snapshot.size() - 4)), "decoding failure"));

  EXPECT_TRUE(FailsWith(server.M("salt", "ada"), "before you have the key"));
  // This also computes the keys, without which M has just failed.
  EXPECT_TRUE(MUST(client.Key()) == MUST(server.Key()));
  const std::string proof = MUST(server.M("salt", "ada"));
  // 31 bytes that match are not enough: a shortened proof is no proof, and the client goes on
  // withholding its own.
  EXPECT_FALSE(client.GoodServerProof("salt", "ada", proof.substr(0, 31)));
  EXPECT_TRUE(FailsWith(client.ClientProof(), "until server is proved"));
  EXPECT_TRUE(client.GoodServerProof("salt", "ada", proof));
  EXPECT_TRUE(server.GoodClientProof(MUST(client.ClientProof())));
  // The server's own proof, sent back to it, does not pass for the client's.
  EXPECT_FALSE(server.GoodClientProof(proof));

  EXPECT_TRUE(FailsWith(client.SetOthersPublic(group.N * 2), "invalid public exponent"));
  // A valid value is taken after a bad one, but the client stays spoiled and gives no key.
  EXPECT_OK(client.SetOthersPublic(server.EphemeralPublic()));
  EXPECT_TRUE(FailsWith(client.Key(), "we've got bad data"));
}

TEST(SRPEngine, TheEmbeddedPrimeIsASafePrime) {
  const BigInt n = srp::KnownGroup(2048)->N;
  const std::string script =
      fmt::format("openssl prime -hex {0} $(python3 -c 'print(\"%x\" % (0x{0} // 2))')", n.Hex());
  EXPECT_EQ(text::Count(Shell(script), "is prime"), 2U);
}

}  // namespace
}  // namespace qx::crypto
