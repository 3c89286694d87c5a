#include "base/encoding/encoding.h"
#include "base/os/file.h"
#include "base/text/strings.h"
#include "records/constraints/validator.h"
#include "records/credentials/token.h"
#include "records/localauth/local_auth.h"
#include "support/testing.h"

namespace qx::credentials {
namespace {

SigninSRPComputedXCredentials sample() {
  SigninSRPComputedXCredentials credentials;
  credentials.URL = "https://a.example";
  credentials.Email = "robot@a.example";
  credentials.SecretKey = crypto::GenerateSecretKey("A3");
  credentials.SRPComputedX = {.Auth = {"SRPg-4096", "PBES2g-HS256", 100000, "c2FsdA"}, .HexX = "abc"};
  credentials.HexMUK = std::string(64, 'f');
  return credentials;
}

TEST(ServiceAccountToken, CarriesTheCredentials) {
  auto credentials = sample();
  const std::string plain = MUST(SerializeServiceAccountAuthToken(credentials));
  EXPECT_EQ(MUST(base64::RawURLDecode(text::TrimPrefix(plain, "qxs_"))),
            R"({"signInAddress":"https://a.example","email":"robot@a.example","muk":{"k":")" + std::string(42, '_') +
                R"(8","derivation":{"alg":"A256GCM","p2c":0,"p2s":""}},"secretKey":")" +
                credentials.SecretKey.String() +
                R"(","srpX":"abc","userAuth":{"method":"SRPg-4096","alg":"PBES2g-HS256","iterations":100000,)"
                R"("salt":"c2FsdA"},"throttleSecret":{"seed":"","uuid":""}})");
  EXPECT_FALSE(MUST(DecodeSACredentials(plain + "==")).ThrottleSecret);

  credentials.ThrottleSecret = {.Secret = paseto::SecretKey::Generate(), .UUID = "id"};
  credentials.DeviceUUID = "device";
  const std::string token = MUST(SerializeServiceAccountAuthToken(credentials));
  const auto read = MUST(DecodeSACredentials(token));
  EXPECT_EQ(MUST(SerializeServiceAccountAuthToken(read)), token);
  EXPECT_EQ(MUST(read.ComputeMasterUnlockKey({})).Key.Key.View(), std::string(32, '\xff'));

  auto auth = credentials.SRPComputedX.Auth;
  EXPECT_TRUE(read.IsCompatibleWithUserAuth(auth));
  ++auth.Iterations;
  EXPECT_FALSE(read.IsCompatibleWithUserAuth(auth));
  EXPECT_FALSE(read.IsCompatibleWithUserAuth(std::nullopt));
}

TEST(ServiceAccountToken, IsRefusedWithoutBeingQuoted) {
  const std::string key = R"("secretKey":")" + sample().SecretKey.String() + "\"";
  const auto token = [](const std::string& text) { return "qxs_" + base64::RawURLEncode(text); };
  for (const auto& [text, problem] : std::map<std::string, std::string>{
           {"SECRET", "format is invalid"},
           {"qxs_", "encoded data missing"},
           {"QXS_SECRET", "unrecognized auth type"},
           {"qxs_SECRET!", "failed to DecodeSACredentials"},
           {token("SECRET"), "failed to DecodeSACredentials"},
           {token(R"({"secretKey":"SECRET"})"), "invalid credentials provided"},
           {token("{" + key + R"(,"muk":{"k":"SECRET!"}})"), "failed to RawURLDecode MUK"},
           {token("{" + key + R"(,"throttleSecret":{"seed":"abcd"}})"), "NewV4AsymmetricSecretKeyFromSeed"},
       }) {
    EXPECT_THAT(ErrorText(DecodeSACredentials(text)), ::testing::AllOf(HasSubstr(problem), Not(HasSubstr("SECRET"))));
  }
}

TEST(PasswordCredentials, NeedTheServicesParameters) {
  EXPECT_FALSE(SigninPasswordCredentials().CreateSRPClient(std::nullopt, "SESSION").ok());
  EXPECT_TRUE(FailsWith(SigninPasswordCredentials().ComputeMasterUnlockKey({}), "failed to find active keyset"));
}

TEST(LocalAuth, OpensOnlyWithItsToken) {
  const TempDir dir;
  auto [token, made] = MUST(localauth::NewLocalAuthV2(sample(), std::string(26, 'a'), true));
  ASSERT_OK(made.EncryptAndWriteToPath(token, dir / "file"));
  EXPECT_EQ(Shell("stat -c %a " + dir / "file"), "600\n");
  const std::string text = MUST(os::ReadFile(dir / "file"));
  EXPECT_THAT(text, HasSubstr(R"("healthVerifier":null,"encCredentials":{"kid":"zmbkjimpdc1evqiaf")"));

  auto file = MUST(json::Decode<localauth::LocalAuthV2>(text));
  EXPECT_TRUE(constraints::Validator().Validate(file));
  EXPECT_EQ(MUST(file.Decrypt(token)).Creds.SecretKey, made.Creds.SecretKey);
  EXPECT_TRUE(FailsWith(file.Decrypt(token + "x"), "invalid bearer token"));
  EXPECT_TRUE(FailsWith(file.VerifyMonitoringToken(token), "invalid bearer token"));

  file.EncCredentials = MUST(MUST(file.Verifier->DeriveKey(token)).EncryptV1(R"({"secretKey":"?"})"));
  EXPECT_TRUE(FailsWith(file.Decrypt(token), "failed to deserializeSrpXCredentials"));

  file.Version = "1";
  file.DeviceUUID.pop_back();
  file.EncCredentials->IV += "AAAA";
  file.Verifier->PBKDF2Salt += "A";
  file.Domain = "a.-b";
  constraints::Validator validator;
  EXPECT_FALSE(validator.Validate(file));
  EXPECT_EQ(validator.String(),
            "scimsession version is invalid, deviceUUID is invalid, iv length is not valid, salt length is not valid, "
            "domain invalid");
}

TEST(Validator, NamesEachProblem) {
  using constraints::Validator;
  struct Case {
    bool (Validator::*Check)(std::string_view);
    std::string Input;
    std::string Problem;
  };
  const std::string label(63, 'a');
  for (const Case& test : std::initializer_list<Case>{
           {&Validator::ValidateEmail, "ab@cd.e", ""},
           {&Validator::ValidateEmail, "a@b.c", "email length is too small. Minimum size is 6 characters"},
           {&Validator::ValidateEmail, "zoë@😀", R"(email must contain a '.': "zo\u00eb@\U0001f600")"},
           {&Validator::ValidateEmail, "a@@b.cd", R"(email does not have exactly 1 @: "a@@b.cd")"},
           {&Validator::ValidateEmail, "ab.cd@", R"(email is missing domain portion of email address: "ab.cd@")"},
           {&Validator::ValidateDomain, "a-b._c." + label + ".", ""},
           {&Validator::ValidateDomain, label + "a", "domain invalid"},
           {&Validator::ValidateDomain, text::Repeat("a.", 126) + "aa", "domain invalid"},
           {&Validator::ValidateDomain, "a..", "domain invalid"},
           {&Validator::ValidateDomain, "a-.b", "domain invalid"},
           {&Validator::ValidateDomain, "10.0.0.1", "domain invalid"},
           {&Validator::ValidateDomainWithProtocol, "https://a.example:1", ""},
           {&Validator::ValidateDomainWithProtocol, "http://a.example", "bridge address is insecure"},
           {&Validator::ValidateDomainWithProtocol, "https://a.example/",
            "bridge address contains more than a domain and a protocol"},
           {&Validator::ValidateUserUUID, std::string(25, 'A') + "-", "invalid rune: ''-''"},
       }) {
    Validator validator;
    EXPECT_EQ((validator.*test.Check)(test.Input), test.Problem.empty()) << test.Input;
    EXPECT_EQ(validator.String(), test.Problem);
  }
}

}  // namespace
}  // namespace qx::credentials
