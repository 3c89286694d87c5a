/*
 * Runs a wrapped aws command, and the import of its credentials, end to end against a fake STS, a
 * scratch home directory and a real pass store. The tool is replaced by a script that echoes its
 * environment and arguments, so its output shows which credentials, region and command line it was
 * given. An item set as the default for aws supplies the keys, while the config file written under
 * the home directory supplies profiles, roles and regions.
 */
#include "base/encoding/encoding.h"
#include "base/result/cleanup.h"
#include "base/text/unicode.h"
#include "e2e/plugin_fixture.h"
#include "sandbox/sts/sts.h"

namespace qx::e2e {
namespace {

using sandbox::STS;
using AWSPlugin = PluginTest;

TEST_F(AWSPlugin, AnMFAAndRoleChainCallsSTSTwiceAndThenNotAtAll) {
  constexpr char kRole[] = "arn:aws:iam::111122223333:role/admin";
  STS sts(Box().Certificate);
  sts.AddRole(kRole, STS::kUserWithMFA);
  // The host carries the region of the item's "default region" field, eu-west-1, as the config
  // names none.
  Proxy().Route("sts.eu-west-1.amazonaws.com", sts.HTTP());

  Root.Write("home/.aws/config", fmt::format("[profile admin]\nrole_arn = {}\nsource_profile = default\n", kRole));
  // The config gives neither keys nor an MFA device for the source profile: both come from this
  // item, with the one-time password's secret matching the fake's.
  UseAsDefault("aws", AddCredential(
                          "AWS", {{"access key id", STS::kAccessKeyID},
                                  {"secret access key", STS::kSecretAccessKey},
                                  {"default region", "eu-west-1"},
                                  {"mfa serial", STS::kMFASerial},
                                  {"one-time password", fmt::format("otpauth://totp/a?secret={}", STS::kTOTPSecret)}}));
  // The variables are unquoted, so an empty one would vanish from the line: six fields mean that
  // key, secret, token and region are all set, followed by "s3 ls".
  InstallTool("aws", "echo $AWS_ACCESS_KEY_ID $AWS_SECRET_ACCESS_KEY $AWS_SESSION_TOKEN $AWS_DEFAULT_REGION $*");

  const Outcome first = RunTool({"aws", "--profile", "admin", "s3", "ls"});
  const std::vector<std::string> seen = text::Fields(first.Out);
  ASSERT_THAT(seen, SizeIs(6)) << first;
  EXPECT_EQ(sts.Caller(seen[0], seen[1], seen[2]), kRole);
  EXPECT_THAT(first.Out, EndsWith(" eu-west-1 s3 ls\n"));
  EXPECT_THAT(sts.HTTP().Requests(), SizeIs(2));

  // Equal output includes the session token, so the second run reuses the first one's credentials,
  // and the request count stays at two.
  EXPECT_EQ(RunTool({"aws", "s3", "ls", "--profile=admin"}).Out, first.Out);
  EXPECT_THAT(sts.HTTP().Requests(), SizeIs(2));
}

// The wrapped tool never sees a profile option of its own, save after "--".
TEST_F(AWSPlugin, TheProfileOptionIsTakenOffTheCommandLine) {
  // Each profile has a region of its own, so the region echoed tells which profile was applied.
  Root.Write("home/.aws/config", "[default]\nregion = r0\n[profile dev]\nregion = r1\n[profile b]\nregion = r2\n");
  UseAsDefault("aws", AddCredential("AWS", {{"access key id", "AKIAKEY"}, {"secret access key", "sec"}}));
  InstallTool("aws", R"(echo "$AWS_DEFAULT_REGION" "$@")");
  // The last profile option wins: dev and then b gives r2. A plain "dev" after --name stays, and
  // what follows "--" is passed on with the default's r0.
  const std::pair<Args, std::string> cases[] = {
      {{"aws", "--profile", "dev", "s3", "ls"}, "r1 s3 ls\n"},
      {{"aws", "s3", "ls", "--profile=dev"}, "r1 s3 ls\n"},
      {{"aws", "--profile", "dev", "--profile=b", "sts", "get-caller-identity"}, "r2 sts get-caller-identity\n"},
      {{"aws", "--profile", "dev", "ssm", "get-parameter", "--name", "dev"}, "r1 ssm get-parameter --name dev\n"},
      {{"aws", "s3", "ls", "--", "--profile", "dev"}, "r0 s3 ls -- --profile dev\n"},
  };
  for (const auto& [line, shown] : cases) EXPECT_EQ(RunTool(line).Out, shown) << line.back();
  // Empty output shows that the tool never started, as its echo prints at least a newline.
  for (const Args& line : {Args{"aws", "s3", "cp", "--profile"}, {"aws", "--profile=", "s3", "ls"}}) {
    const Outcome refused = RunTool(line);
    EXPECT_TRUE(Failed(refused, "--profile flag was specified without a value"));
    EXPECT_EQ(refused.Out, "");
  }
}

// aws-vault keeps a key in pass, while the environment holds another: either can be imported.
TEST_F(AWSPlugin, ImportsFromTheKeyringOfAWSVaultBesideTheEnvironment) {
  App();
  Env["GNUPGHOME"] = Home + "/.gnupg";
  Env["DISABLE_KWALLET"] = "1";
  Env["AWS_ACCESS_KEY_ID"] = "AKIAFROMENVIRONMENT";
  Env["AWS_SECRET_ACCESS_KEY"] = "environment-secret";
  Root.Write("home/.aws/config", "[profile work]\nregion = eu-west-1\n");
  const std::string kept = base64::Encode(R"({"AccessKeyID":"AKIAFROMKEYRING","SecretAccessKey":"keyring-secret"})");
  // Set up before gpg runs, so that the agent it starts is also stopped when the assertion below
  // returns early.
  const Cleanup stopAgent = [&] { Sh("gpgconf --kill gpg-agent"); };
  // The key has no passphrase, so nothing prompts when the entry is decrypted.
  const Outcome stored =
      Sh("mkdir -m 700 ~/.gnupg && gpg -q --batch --passphrase '' --quick-gen-key qx@example.com future-default && "
         "pass init qx@example.com && pass insert -m work",
         fmt::format(R"({{"Key":"work","Data":"{}"}})", kept));
  ASSERT_EQ(stored.Code, 0) << stored;

  Terminal terminal(CommandOf({"qx", "plugin", "credential", "import", "aws"}));
  terminal.Expect("Environment variables");
  terminal.Expect("Pass (work)");
  terminal.Send(fmt::format("Pass{}", keys::kEnter));
  terminal.Expect("[default: \"AWS Access Key (work)\"]");
  terminal.SendLine("");
  terminal.Expect("Select the vault");
  terminal.Send(fmt::format("Expand{}", keys::kEnter));
  terminal.Expect("Production");
  terminal.SendLine("Production");
  EXPECT_EQ(terminal.Wait().Code, 0) << terminal.Screen();
  EXPECT_THAT(terminal.Screen(), HasSubstr("Securely saved \"AWS Access Key (work)\""));
  // The region comes from the config's work profile, the name that the keyring entry bears.
  EXPECT_EQ(Ok({"item", "get", "AWS Access Key (work)", "--reveal", "--fields",
                "label=access key id,label=secret access key,label=default region"}),
            "AKIAFROMKEYRING,keyring-secret,eu-west-1\n");
}

}  // namespace
}  // namespace qx::e2e
