/*
 * Checks what the client keeps on the local machine: the device ID and the user agent built from
 * it, the command path sent in a header, and session files opened by a token. Tests that touch
 * configuration or session files begin with a Machine, whose temporary home starts empty. Steps
 * within a test build on each other, as each call may save an ID, an account or a file that the
 * next one finds. Environment variables are set for a scope only, and the previous state returns
 * when it ends.
 */
#include "base/os/file.h"
#include "base/text/strings.h"
#include "records/model/session.h"
#include "unit/velmo/machine.h"
#include "velmo/device/command.h"
#include "velmo/device/device.h"
#include "velmo/device/uuid.h"
#include "velmo/session/session.h"

namespace qx::device {
namespace {

// Has the form that an ID in the environment must have to count: 26 characters in lower case.
const std::string kID(26, 'd');

TEST(DeviceUUID, IsCreatedOnceUnlessTheEnvironmentNamesOne) {
  Machine machine;
  EXPECT_FALSE(MUST(HasExistingDeviceUUID()));
  const std::string created = MUST(ReadOrCreateDeviceUUID());
  EXPECT_EQ(MUST(config::Load(machine.Home / "config"))->GetDeviceUUID(), created);

  // Only the first value is taken. The upper-case one and the one-letter one are ignored without
  // an error, and the ID saved above is returned instead.
  for (const auto& [variable, wanted] : {std::pair(kID, kID), {std::string(26, 'D'), created}, {"d", created}}) {
    const ScopedEnv device("QX_DEVICE", variable);
    EXPECT_EQ(MUST(ReadOrCreateDeviceUUID()), wanted);
  }
}

TEST(DeviceUUID, MovesOutOfTheLegacyFile) {
  Machine machine;
  // The first sixteen bytes are the ID. Their 128 bits make 26 letters at five bits each, and the
  // bytes after them are ignored.
  const std::string legacy = machine.Home.Write("config/.device", std::string(16, '\0') + "surplus");
  EXPECT_EQ(MUST(ReadOrCreateDeviceUUID()), std::string(26, 'a'));
  EXPECT_EQ(MUST(config::GetDeviceUUID()), std::string(26, 'a'));
  EXPECT_FALSE(os::Exists(legacy));

  // With an ID in the configuration, the old file is neither read for one nor removed.
  machine.Home.Write("config/.device", "another");
  EXPECT_EQ(MUST(ReadOrCreateDeviceUUID()), std::string(26, 'a'));
  EXPECT_TRUE(os::Exists(legacy));

  // The mode of the old file is still checked, so one readable by others fails the call even
  // though a saved ID exists.
  ASSERT_OK(os::Chmod(legacy, 0644));
  EXPECT_TRUE(FailsWith(ReadOrCreateDeviceUUID(), "too broad"));
}

// A request saves no device. The first ID saved, by this process or by another in the same home, is the record's.
TEST(Device, ARequestSavesNoDeviceAndTheFirstSavedIsTheRecords) {
  Machine machine;
  const std::string sent = MUST(DeviceForRequest()).ModelDevice.UUID;
  EXPECT_FALSE(MUST(HasExistingDeviceUUID()));
  EXPECT_EQ(MUST(DeviceForRequest()).ModelDevice.UUID, sent);

  // Saves an ID other than the one already sent. From here on both the record and further requests
  // must drop the unsaved ID for this one.
  ASSERT_OK(config::SetDeviceUUID(kID));
  const Device record = MUST(CurrentDevice());
  EXPECT_EQ(record.ModelDevice.UUID, kID);
  EXPECT_THAT(record.QxUserAgent, HasSubstr("|" + kID + "|"));
  EXPECT_EQ(MUST(DeviceForRequest()).QxUserAgent, record.QxUserAgent);
  EXPECT_EQ(MUST(config::GetDeviceUUID()), kID);
}

TEST(Device, NamesAValidIntegrationInTheUserAgent) {
  Machine machine;
  const ScopedEnv device("QX_DEVICE", kID);
  const ScopedEnv build("QX_INTEGRATION_BUILDNUMBER", "7");
  const std::string plain = "1|C|2450002|" + kID + "|||";
  // An empty ID, one with the field separator, one with a line break and one of 51 characters all
  // give the user agent of a run without an integration, and the build number is then left out
  // too.
  for (const auto& [id, wanted] :
       std::vector<std::pair<std::string, std::string>>{{"VSC", "1|VSC|7|" + kID + "|C|2450002|"},
                                                        {"", plain},
                                                        {"a|b", plain},
                                                        {"a\nb", plain},
                                                        {std::string(51, 'a'), plain}}) {
    const ScopedEnv integration("QX_INTEGRATION_ID", id);
    const Device record = MUST(BuildDevice());
    EXPECT_THAT(record.QxUserAgent, StartsWith(wanted));
    // The count is the same with and without an integration. An accepted "a|b" would shift the
    // fields and make twelve.
    EXPECT_THAT(text::Split(record.QxUserAgent, "|"), SizeIs(11));
    EXPECT_EQ(record.ModelDevice.UserAgent, "Torvane CLI/2450002 (linux)");
  }
}

TEST(Device, OSVersion) {
  // The first line with the key decides, even without a value. The value ends at a second equals
  // sign, and keeps at most three components and sixteen characters: seventeen digits lose their
  // last.
  for (const auto& [release, wanted] :
       std::vector<std::pair<std::string, std::string>>{{"NAME=x\nVERSION_ID=\"22.04\"\n", "22.04"},
                                                        {"VERSION_ID\nVERSION_ID=1", "0.0.0"},
                                                        {"VERSION_ID=1=2", "1"},
                                                        {"VERSION_ID=10.0.19045.1234567", "10.0.19045"},
                                                        {"VERSION_ID=12345678901234567", "1234567890123456"},
                                                        {"", "0.0.0"}}) {
    EXPECT_EQ(OSVersion(release), wanted) << release;
  }
}

TEST(Command, OnlyAFitPathGoesIntoTheHeader) {
  SetCommand("qx item list", "qx items ls");
  EXPECT_EQ(Command().HeaderValue, "qx item list");
  EXPECT_EQ(Command().AliasPath, "qx items ls");
  // In turn: no space, a line break that would start another header, a byte outside ASCII, 129
  // characters, and nothing at all. Path keeps each as given, while both header values stay empty.
  for (const std::string& path :
       std::vector<std::string>{"qxitem", "qx a\r\nX: y", "qx \xff", "qx " + std::string(126, 'a'), ""}) {
    SetCommand(path, path);
    EXPECT_EQ(Command().Path, path);
    EXPECT_EQ(Command().HeaderValue + Command().AliasPath, "");
  }
}

}  // namespace
}  // namespace qx::device

namespace qx::session {
namespace {

TEST(SessionToken, FindsAndOpensItsSession) {
  Machine machine;
  const config::AccountInformation account = {.Shorthand = "acme", .URL = "https://a.example", .UserUUID = "USER"};
  const model::Session saved(account.URL, "SESSION", crypto::SecretBytes::Random(32),
                             crypto::MUKFromRawBytes(std::string(32, 'm')), "ACCOUNT", "USER");
  const std::string token = MUST(WriteSessionToFile(account, saved));

  // A token alone names no account, so without a configured one the lookup by an empty name fails.
  // A token passed as an argument opens its session even beside an unknown name.
  const ScopedEnv byShorthand("QX_SESSION_acme", token);
  EXPECT_TRUE(Init("", "").error().Is(ErrAccountNotFound));
  EXPECT_EQ(MUST(Init("unknown", token))->RawKey, saved.RawKey);
  const crypto::SymmetricKey key = MUST(FindSessionKey("", token));
  EXPECT_TRUE(FailsWith(GetAccountInformation(key), "no account found"));

  ASSERT_OK(config::UpdateAccount(account));
  EXPECT_EQ(MUST(GetAccountInformation(key)), account);
  {
    // A malformed token under the user's ID is passed over for the one under the shorthand. A
    // well-formed one, 43 characters for 32 bytes, is taken first, and fails the call when it
    // opens no session.
    const ScopedEnv garbage("QX_SESSION_USER", token + "=");
    EXPECT_EQ(MUST(Init("", ""))->UUID, "SESSION");
    const ScopedEnv another("QX_SESSION_USER", std::string(43, 'A'));
    EXPECT_FALSE(Init("acme", "").ok());
  }
  // Has the right length, but a plus sign is not in the URL alphabet of base64.
  EXPECT_TRUE(FailsWith(Init("", std::string(43, '+')), "Invalid session token"));

  // With two accounts an empty name no longer leads to the acme token, though its variable is
  // still set, and the address they share fits both.
  ASSERT_OK(config::UpdateAccount({.Shorthand = "other", .URL = account.URL, .UserUUID = "OTHER"}));
  EXPECT_TRUE(FailsWith(Init("", ""), "session token not set in environment"));
  EXPECT_TRUE(Init("a.example", "").error().Is(ErrMultipleAccounts));

  EXPECT_TRUE(HasActiveSessionFileForAccount(account));
  ASSERT_OK(DeleteSessionFile(key));
  EXPECT_FALSE(Init("", token).ok());
}

TEST(SessionToken, NamesAServiceAccountsFileByTheHashOfItsKey) {
  // The expected name is worked out by openssl: SHA-1 over the SHA-256 of the token, in base64url
  // without padding.
  EXPECT_EQ(FileKeyFromSAToken("token").KID,
            Shell("printf token | openssl sha256 -binary | openssl sha1 -binary | basenc --base64url | tr -d '=\n'"));
  EXPECT_TRUE(FailsWith(GetExistingSASession(""), "token is empty"));
}

}  // namespace
}  // namespace qx::session
