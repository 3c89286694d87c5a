/*
 * Checks how accounts and settings are stored, found and guarded. Each test works in a home
 * directory of its own, through functions that share one configuration in memory, which Set
 * replaces and Get returns. What reaches the disk is read back directly or by loading it again,
 * down to its exact text, its permissions and its state after a writer is killed.
 */
#include "state/config/config.h"

#include <sys/wait.h>
#include <unistd.h>

#include "base/os/file.h"
#include "unit/state/home.h"

namespace qx::config {
namespace {

using Configuration = InOwnHome;

// Accounts differ only in shorthand, email and user; they share one address, so a filter by
// address finds them all.
AccountInformation account(std::string shorthand, std::string user) {
  return {.Shorthand = shorthand,
          .URL = "https://team.torvane.example",
          .Email = shorthand + "@é.example",
          .SecretKey = "A3",
          .UserUUID = user};
}

std::vector<std::string> shorthands(std::string_view filter) {
  std::vector<std::string> names;
  for (const AccountInformation& found : MUST(ListAccounts(filter))) names.push_back(found.Shorthand);
  return names;
}

TEST_F(Configuration, KeepsItsStoredForm) {
  const std::string path = home_ / ".config/qx/config";
  EXPECT_EQ(MUST(LastSignedInAccountName()), "");
  // Reading alone creates no file.
  EXPECT_FALSE(os::Exists(path));

  ASSERT_OK(SetDeviceUUID("d"));
  // The list is null until an account is first added, but an empty list once the last is removed,
  // as the end of this test shows.
  EXPECT_EQ(MUST(os::ReadFile(path)), "{\n\t\"latest_signin\": \"\",\n\t\"device\": \"d\",\n\t\"accounts\": null\n}");
  EXPECT_EQ(MUST(os::Stat(path)).Permissions(), 0600);

  ASSERT_OK(UpdateAccount(account("a", "U1")));
  ASSERT_OK(SetAccountProvisioning("a", "ref", ""));
  EXPECT_EQ(Shell("jq -cj . " + path),
            R"({"latest_signin":"a","device":"d","accounts":[{"shorthand":"a","url":"https://team.torvane.example",)"
            R"("email":"a@é.example","accountKey":"A3","userUUID":"U1","provisioningTokenRef":"ref"}]})");

  // Drops the configuration in memory, so the removal has to start from the stored file.
  Set(nullptr);
  ASSERT_OK(RemoveAccount(account("a", "")));
  EXPECT_EQ(Shell("jq -cj . " + path), R"({"latest_signin":"","device":"d","accounts":[]})");
}

TEST_F(Configuration, SelectsAndGuardsAccounts) {
  ASSERT_OK(UpdateAccount(account("one", "U1")));
  ASSERT_OK(UpdateAccount(account("u1", "U2")));
  // The second account's shorthand, u1, also matches when case is ignored, but a matching user
  // goes first.
  EXPECT_THAT(shorthands("U1"), ElementsAre("one"));
  EXPECT_THAT(shorthands("ONE"), ElementsAre("one"));
  EXPECT_THAT(shorthands(" HTTPS://Team.torvane.example/ "), ElementsAre("one", "u1"));
  EXPECT_THAT(shorthands("team"), IsEmpty());
  EXPECT_TRUE(SignInAddressMatchesFilter("https://team.torvane.example", "team", true));
  EXPECT_EQ(MUST(FindAccountByHostAndEmail("team.torvane.example", "U1@É.example"))->UserUUID, "U2");
  EXPECT_EQ(account("", "").GetShorthand(), "team");

  // A shorthand that belongs to one user is not handed to another.
  EXPECT_TRUE(FailsWith(UpdateAccount(account("one", "U3")), "`qx account forget one`"));
  EXPECT_TRUE(FailsWith(SetAccountProvisioning("ONE", "", ""), "no account found with shorthand ONE"));
  // The refused update has not changed the last sign-in.
  EXPECT_EQ(MUST(LastSignedInAccountName()), "u1");
  EXPECT_EQ(AccountListText(MUST(ListAccounts(""))),
            "    SHORTHAND    EMAIL            SIGN-IN ADDRESS\n"
            "    1. one       one@é.example    https://team.torvane.example\n"
            "    2. u1        u1@é.example     https://team.torvane.example\n");
}

TEST_F(Configuration, PrefersAnExistingDirectory) {
  const ScopedEnv xdg("XDG_CONFIG_HOME", home_ / "xdg");
  EXPECT_EQ(MUST(Directory("")), home_ / "xdg/qx");
  // From worst to best: the earlier directories stay, so each new one has to win over all before
  // it.
  for (const char* better : {".config/qx", "xdg/.qx", ".qx"}) {
    ASSERT_OK(os::MkdirAll(home_ / better));
    EXPECT_EQ(MUST(Directory("")), home_ / better);
  }
  ASSERT_OK(os::Chmod(home_ / ".qx", 0755));
  EXPECT_TRUE(FailsWith(Directory(""), "too broad"));
}

TEST_F(Configuration, LoadsOnlySoundFiles) {
  home_.Write("config", "{");
  EXPECT_TRUE(FailsWith(Load(home_.Path()), "invalid JSON"));
  home_.Write("config", "null");
  EXPECT_FALSE(MUST(Load(home_.Path()))->HasAccount(""));

  home_.Write("config", R"({"system_auth_enabled":true})");
  Set(MUST(Load(home_.Path())));
  // OFF overrides the file, while a value that is not understood leaves the file's true in place.
  for (const auto& [value, enabled] : {std::pair{"OFF", false}, {"perhaps", true}}) {
    const ScopedEnv unlock("QX_BIOMETRIC_UNLOCK_ENABLED", value);
    EXPECT_EQ(MUST(Get())->GetSystemAuthEnabled(), enabled);
  }
  ASSERT_OK(os::Chmod(home_ / "config", 0644));
  EXPECT_TRUE(FailsWith(Load(home_.Path()), "cannot read config at"));
}

TEST_F(Configuration, IsWholeWheneverAWriterIsKilled) {
  ASSERT_OK(UpdateAccount(account("a", "U1")));
  for (int round = 0; round < 30; ++round) {
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    while (writer == 0) Ignore(SetDeviceUUID(std::string(20'000, 'd')));
    // The wait grows from 0 to 11.6 ms, so the kills land at different points of a write. The
    // child loops without end and never runs the rest of the test.
    usleep(round * 400);
    kill(writer, SIGKILL);
    // Waits until the writer is really gone, so that nothing writes during the load.
    waitpid(writer, nullptr, 0);
    ASSERT_TRUE(MUST(Load(""))->HasAccount("a"));
  }
}

}  // namespace
}  // namespace qx::config
