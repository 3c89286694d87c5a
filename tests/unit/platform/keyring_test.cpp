#include "platform/keyring/keyring.h"

#include <linux/keyctl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "base/os/process.h"
#include "base/result/cleanup.h"
#include "support/testing.h"

namespace qx::keyring {
namespace {

constexpr char kRecord[] = R"({"Key":"work","Data":"c2VjcmV0"})";

// Keeps every store, and every program that a test starts, away from the user's own.
class Keyrings : public ::testing::Test {
 protected:
  static void expectHoldsWork(Backend backend, const Config& config) {
    const auto store = MUST(Open(backend, config));
    EXPECT_THAT(MUST(store->Keys()), ElementsAre("work"));
    EXPECT_EQ(MUST(store->Get("work")), "secret");
    EXPECT_TRUE(FailsWith(store->Get("other"), ErrKeyNotFound.Text));
  }

  static void expectEmpty(Backend backend) {
    const auto store = MUST(Open(backend, {.ServiceName = "qx-test-missing", .FileDir = "~/missing"}));
    EXPECT_THAT(MUST(store->Keys()), IsEmpty());
    EXPECT_TRUE(FailsWith(store->Get("work"), ErrKeyNotFound.Text));
  }

  const TempDir home_;
  const ScopedEnv variables_[8] = {
      {"HOME", home_.Path()},
      {"XDG_RUNTIME_DIR", home_.Path()},
      {"XDG_DATA_HOME", std::nullopt},
      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home_ / "bus"},
      {"GNUPGHOME", home_.Path()},
      {"PASSWORD_STORE_DIR", std::nullopt},
      {"DISABLE_KWALLET", std::nullopt},
      {"GNOME_KEYRING_CONTROL", std::nullopt},
  };
};

TEST_F(Keyrings, MissingStoresAreEmpty) {
  EXPECT_THAT(AvailableBackends(), ElementsAre(Backend::kKeyCtl, Backend::kPass, Backend::kFile));
  for (const Backend backend : AvailableBackends()) expectEmpty(backend);
  EXPECT_THAT(MUST(os::ReadDir(home_.Path())), IsEmpty());
}

TEST_F(Keyrings, SecretService) {
  // A bus of this configuration starts no services on demand.
  const std::string config = home_.Write(
      "bus.conf", fmt::format("<busconfig><listen>unix:path={}</listen><policy context='default'><allow own='*'/>"
                              "<allow send_destination='*'/><allow receive_sender='*'/></policy></busconfig>",
                              home_ / "bus"));
  auto bus = MUST(os::Process::Start({.Args = {"dbus-daemon", "--nofork", "--config-file", config}}));
  const Cleanup stopBus = [&] { bus.Signal(SIGKILL), Ignore(bus.Wait()); };
  Shell("timeout 20 sh -c 'until [ -S ~/bus ]; do sleep 0.01; done'");

  ASSERT_THAT(AvailableBackends(), SizeIs(5));
  expectEmpty(Backend::kSecretService);
  expectEmpty(Backend::kKWallet);
  const ScopedEnv noWallet("DISABLE_KWALLET", "1");
  EXPECT_THAT(AvailableBackends(), Not(Contains(Backend::kKWallet)));

  const os::File password = MUST(os::File::Open(home_.Write("password", "x")));
  auto daemon = MUST(os::Process::Start(
      {.Args = {"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, .Stdin = &password}));
  const Cleanup stopDaemon = [&] { daemon.Signal(SIGKILL), Ignore(daemon.Wait()); };
  Shell(
      R"(r=$(cat) timeout 20 sh -c 'until printf %s "$r" | secret-tool store --label work profile work; do sleep 0.05; done' 2>&1)",
      kRecord);

  expectHoldsWork(Backend::kSecretService, {.ServiceName = "tool", .SecretServiceCollection = "login"});
  expectEmpty(Backend::kSecretService);
}

TEST_F(Keyrings, Pass) {
  const Cleanup stopAgent = [] { Ignore(os::Capture({.Args = {"gpgconf", "--kill", "gpg-agent"}})); };
  Shell(
      "gpg -q --batch --passphrase '' --quick-gen-key qx@example.com future-default 2>&1 && pass init qx@example.com "
      "2>&1 && pass insert -m work 2>&1",
      kRecord);
  expectHoldsWork(Backend::kPass, {});
}

TEST_F(Keyrings, KeyCtl) {
  const long ring =
      syscall(SYS_add_key, "keyring", "qx-test", nullptr, 0L, static_cast<long>(KEY_SPEC_SESSION_KEYRING));
  if (ring < 0) GTEST_SKIP() << "the kernel's keyrings are not available";
  const Cleanup remove = [&] { syscall(SYS_keyctl, KEYCTL_INVALIDATE, ring); };
  ASSERT_GE(syscall(SYS_add_key, "user", "work", "secret", 6L, ring), 0);
  expectHoldsWork(Backend::kKeyCtl, {.ServiceName = "qx-test"});
}

TEST_F(Keyrings, EncryptedFilesAreListedButNotRead) {
  home_.Write("keys/a%2Fb", "ciphertext");
  const auto store = MUST(Open(Backend::kFile, {.FileDir = "~/keys/"}));
  EXPECT_THAT(MUST(store->Keys()), ElementsAre("a/b"));
  EXPECT_TRUE(FailsWith(store->Get("a/b"), "without its passphrase"));
}

}  // namespace
}  // namespace qx::keyring
