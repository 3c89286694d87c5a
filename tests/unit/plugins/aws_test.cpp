#include <list>

#include "base/os/env.h"
#include "base/os/file.h"
#include "base/text/strings.h"
#include "platform/http/transport.h"
#include "plugins/catalog/aws/provisioner.h"
#include "plugins/catalog/aws/signature.h"
#include "plugins/sdk/provisioning.h"
#include "sandbox/sts/sts.h"
#include "security/totp/totp.h"
#include "support/testing.h"

namespace qx::aws {
namespace {

using sandbox::STS;

// Sends every request to one address, under the host name that it was meant for.
struct Redirected final : http::Transport {
  explicit Redirected(std::string url) : URL(std::move(url)) {}

  // The real host name survives only in the Host header, which lets the tests see which regional
  // endpoint was meant. The path of the original URL is dropped along with its host.
  Result<http::Response> RoundTrip(const http::Request& request) override {
    http::Request moved = request;
    moved.Header.Set("Host", QX_TRY(url::Parse(request.URL)).Host);
    moved.URL = URL;
    // Asks for a new transport and not the default one, which in these tests is this very object.
    return http::NewTransport()->RoundTrip(moved);
  }

  std::string URL;
};

class AWS : public ::testing::Test {
 protected:
  AWS() {
    // Variables of the person or machine running the tests would otherwise override the config
    // file.
    for (const std::string& variable : os::Environ()) {
      if (variable.starts_with("AWS_"))
        variables_.emplace_back(std::string(text::Cut(variable, "=").Before), std::nullopt);
    }
    variables_.emplace_back("HOME", home_.Path());
    http::SetDefaultTransport(std::make_shared<Redirected>(sts_.HTTP().URL()));
  }
  ~AWS() override { http::SetDefaultTransport(nullptr); }

  void configure(std::string_view contents) const { home_.Write(".aws/config", contents); }

  // The code is made once, for the present moment, and stays in in_ for later runs, where STS may
  // refuse to take it again.
  void addOneTimePassword() {
    const auto device = MUST(totp::NewGenerator(STS::kTOTPSecret));
    in_.ItemFields["One-Time Password"] = MUST(device.Generate(time::Time::Now().Unix()));
  }

  // Whom STS takes the tool for, and in which region; or the error. What was cached is there for the next run.
  std::string run(const std::string& profile) {
    sdk::ProvisionOutput out{.CommandLine = {"aws", "--profile", profile}};
    CLIProvisioner()->Provision(in_, out);
    if (!out.Diagnostics.Errors.empty()) return out.Diagnostics.Errors[0].Message;
    // Merging leaves an entry that is already cached as it is, so a test that damages one finds it
    // damaged in later runs too.
    in_.Cache.Entries.merge(out.Cache.Puts);
    // A variable that was not set reads as empty here, so a run without a region ends in " in ".
    auto& env = out.Environment;
    return sts_.Caller(env["AWS_ACCESS_KEY_ID"], env["AWS_SECRET_ACCESS_KEY"], env["AWS_SESSION_TOKEN"]) + " in " +
           env["AWS_DEFAULT_REGION"];
  }

  // Since the last call, as "host?form".
  std::vector<std::string> requests() {
    std::vector<std::string> shown;
    for (const auto& request : sts_.HTTP().Requests()) shown.push_back(request.Header.Get("Host") + "?" + request.Body);
    sts_.HTTP().ForgetRequests();
    return shown;
  }

  STS sts_;
  const TempDir home_;
  sdk::ProvisionInput in_{
      .ItemFields = {{"Access Key ID", STS::kAccessKeyID}, {"Secret Access Key", STS::kSecretAccessKey}}};

 private:
  // Declared last and so destroyed first: HOME is restored before the folder it points to goes
  // away.
  std::list<ScopedEnv> variables_;
};

TEST_F(AWS, SignsAsCurlDoes) {
  sts_.AddRole("r", STS::kUser);
  const std::string body = "Action=AssumeRole&RoleArn=r&RoleSessionName=a+b&Version=2011-06-15";
  // curl signs for the public host name while --connect-to sends the bytes to the local port, so
  // its signature covers the same host as the one made below.
  const auto curl = [&](std::string_view secret, std::string_view more) {
    return Shell(
        fmt::format("curl -s --noproxy '*' --connect-to ::127.0.0.1:{} --aws-sigv4 aws:amz:eu-west-1:sts -u {}:{} -H "
                    "'Content-Type: a/b' {} "
                    "-d '{}' http://sts.eu-west-1.amazonaws.com/",
                    sts_.HTTP().Port(), STS::kAccessKeyID, secret, more, body));
  };
  EXPECT_THAT(curl(STS::kSecretAccessKey, ""), HasSubstr("<SessionToken>"));
  // The wrong secret is refused, but the request is still recorded, and it is the one that the
  // comparison below takes from the end of the list.
  EXPECT_THAT(curl("s", "-H 'X-Amz-Security-Token: t/+='"), HasSubstr("SignatureDoesNotMatch"));

  const http::Headers theirs = sts_.HTTP().Requests().back().Header;
  // Everything that goes into the signature has to match curl's request: body, content type,
  // session token, region, and the time taken from its X-Amz-Date. The scheme differs, which does
  // not matter, as it is not signed.
  http::Request ours{"POST", "https://sts.eu-west-1.amazonaws.com/", {{"Content-Type", "a/b"}}, body};
  ASSERT_OK(Sign(ours, {STS::kAccessKeyID, "s", "t/+="}, "eu-west-1",
                 MUST(time::Time::Parse("%Y%m%dT%H%M%SZ", theirs.Get("X-Amz-Date")))));
  EXPECT_EQ(ours.Header.Get("Authorization"), theirs.Get("Authorization"));
}

TEST_F(AWS, AsksOnlyForTheLinksOfAChainThatAreNotCached) {
  // The admin profile takes its region and session name from common by inclusion, but its
  // credentials from base. The tag "b = 1=2" is split at its first equals sign, giving the value
  // "1=2", and the empty item in "a,, b" is dropped. The session is asked for in base's region and
  // the role in admin's own, whose endpoint ends in .com.cn.
  configure(fmt::format(R"(
[profile base]
mfa_serial = {}
region = eu-west-1
[profile common]
Region = cn-north-1
role_session_name = ada
[profile admin]
role_arn = admin
source_profile = base
include_profile = common
duration_seconds = 3600
external_id = x
source_identity = me
session_tags = b = 1=2, a=3
transitive_session_tags = a,, b
[profile far]
role_arn = far
source_profile = admin
region = us-east-2)",
                        STS::kMFASerial));
  sts_.AddRole("admin", STS::kUserWithMFA);
  sts_.AddRole("far", "admin");
  addOneTimePassword();

  EXPECT_EQ(run("admin"), "admin in cn-north-1");
  EXPECT_THAT(requests(),
              ElementsAre(StartsWith("sts.eu-west-1.amazonaws.com?Action=GetSessionToken&DurationSeconds=900&"),
                          "sts.cn-north-1.amazonaws.com.cn?Action=AssumeRole&DurationSeconds=900&ExternalId=x&"
                          "RoleArn=admin&RoleSessionName=ada&SourceIdentity=me&Tags.member.1.Key=a&"
                          "Tags.member.1.Value=3&Tags.member.2.Key=b&Tags.member.2.Value=1%3D2&"
                          "TransitiveTagKeys.member.1=a&TransitiveTagKeys.member.2=b&Version=2011-06-15"));
  // Both the role and the MFA session behind it were cached by the first run, so neither profile
  // asks STS for anything.
  EXPECT_EQ(run("admin"), "admin in cn-north-1");
  EXPECT_EQ(run("base"), "user with MFA in eu-west-1");
  EXPECT_THAT(requests(), IsEmpty());

  const std::string roleKey = fmt::format("sts-assume-role|{}|admin", STS::kAccessKeyID);
  // The requests asked for 900 seconds, which is the 15 minutes expected here, with a minute's
  // grace for the time the test takes.
  EXPECT_LT(std::chrono::abs(in_.Cache.Entries.at(roleKey).ExpiresAt - (time::Time::Now() + 15min)), 1min);
  // With only this role gone, the far profile must fetch admin again and then far, but no new MFA
  // session, since that one is still cached.
  in_.Cache.Entries.erase(roleKey);
  EXPECT_EQ(run("far"), "far in us-east-2");
  EXPECT_THAT(requests(), ElementsAre(HasSubstr("RoleArn=admin"), HasSubstr("RoleArn=far")));

  // An entry that cannot be parsed gives an error and is not quietly fetched anew.
  in_.Cache.Entries.at(roleKey).Data = "{";
  EXPECT_EQ(run("admin"), "did not find cached credentials");
  // An empty cache forces a new MFA session with the one-time password that the first run already
  // used, and STS refuses it.
  in_.Cache = {};
  EXPECT_THAT(run("admin"), EndsWith("AccessDenied: The one-time code is not valid."));
}

TEST_F(AWS, VariablesOverrideTheFileButGiveNoRoleToASource) {
  configure("[default]\nregion=a\n[profile top]\nsource_profile=base\nrole_arn=other\n[profile base]");
  sts_.AddRole("r", STS::kUser);
  // The role from the variable replaces that of top, and AWS_REGION wins over AWS_DEFAULT_REGION.
  // A single request for r shows that base, the source, was not given the role as well.
  const ScopedEnv variables[] = {
      {"AWS_PROFILE", "top"}, {"AWS_ROLE_ARN", "r"}, {"AWS_REGION", "b"}, {"AWS_DEFAULT_REGION", "c"}};
  sdk::ProvisionOutput out;
  STSProvisioner()->Provision(in_, out);
  EXPECT_EQ(out.Environment["AWS_DEFAULT_REGION"], "b");
  EXPECT_THAT(requests(), ElementsAre(HasSubstr("RoleArn=r&")));
}

TEST_F(AWS, NeedsNoConfigFileAndTakesEmptyFieldsForAbsent) {
  EXPECT_EQ(run("default"), "user in ");
  // The file was not there before, so reading it as empty shows that the run created it.
  EXPECT_EQ(MUST(os::ReadFile(home_ / ".aws/config")), "");

  configure(fmt::format("[default]\nregion=r\nmfa_serial={}", STS::kMFASerial));
  in_.ItemFields.insert({{"MFA Serial", ""}, {"Default Region", ""}});
  addOneTimePassword();
  EXPECT_EQ(run("default"), "user with MFA in r");
}

// The profile p is run each time, and the expected text need only occur somewhere in the outcome.
// The first case succeeds: a profile that is its own source and has no role just uses the key
// pair.
TEST_F(AWS, ExplainsWhatIsWrong) {
  const struct {
    const char* Config;
    const char* Wanted;
    sdk::FieldValues Fields = {};
  } cases[] = {
      {"[profile p]\nsource_profile=p\nregion=r", "user in r"},
      {"[p]", R"(source profile "p" does not exist)"},
      {"[profile p]\n[default]\nsource_profile=gone", R"(source profile "gone" does not exist)"},
      {"[profile p]\nsource_profile=q\n[profile q]\nsource_profile=p", R"(load from profile "p" which has already)"},
      {"[default]\nsource_profile=p\n[profile p]\nsource_profile=q\n[profile q]", "infinite loop"},
      {"[profile p]\ninclude_profile=q\n[profile q]\ninclude_profile=p",
       "Loop detected in config file for profile 'p'"},
      {"[profile p", "Error parsing config file /"},
      {"[profile p]\nsession_tags=a", "Failed to parse session_tags profile setting: session tags string must be"},
      {"[profile p]\n[default]\nsso_session=s", "SSO Authentication is not yet supported"},
      {"[profile p]\nweb_identity_token_process=w", "Web Identity Authentication is not yet supported"},
      {"[profile p]\ncredential_process=c", "Credential Process Authentication is not yet supported"},
      {"[profile p]\nmfa_process=m", "only Torvane-backed OTP authentication"},
      {"[profile p]\nmfa_serial=m", R"(MFA failed: MFA serial "m" was detected)"},
      {"[profile p]\nmfa_serial=m", "has a different MFA serial", {{"MFA Serial", "n"}}},
      {"[profile p]\nregion=r", "has a different default region", {{"Default Region", "s"}}},
      {"[profile p]", "no long lived access key pair found", {{"Secret Access Key", ""}}},
      {"[profile p]\nrole_arn=a", "no region is set"},
      {"[profile p]\nrole_arn=a", "invalid region", {{"Default Region", "evil.test/"}}},
      {"[profile p]\nrole_arn=a\nregion=r", "could not assume role a: AccessDenied: The caller may not"},
  };
  const sdk::FieldValues keyPair = in_.ItemFields;
  for (const auto& [config, wanted, fields] : cases) {
    configure(config);
    in_.ItemFields = fields;
    // Inserting does not replace a field that the case has set, so the empty Secret Access Key of
    // one case stays empty.
    in_.ItemFields.insert(keyPair.begin(), keyPair.end());
    EXPECT_THAT(run("p"), HasSubstr(wanted));
  }

  // Still uses the last config of the table, with a role and a region, so the injected replies
  // answer its AssumeRole request.
  sts_.HTTP().Inject({.Reply = {200, "<AssumeRoleResponse/>"}});
  EXPECT_THAT(run("p"), HasSubstr("could not assume role a: "));
  sts_.HTTP().Inject({.Reply = {503, "busy"}});
  EXPECT_THAT(run("p"), HasSubstr("unexpected reply: 503"));
}

}  // namespace
}  // namespace qx::aws
