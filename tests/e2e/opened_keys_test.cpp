// The cache daemon keeps, beside the keysets and each vault, what their RSA decryptions opened to, sealed under a key
// of the session, so that a warm read opens them with AES alone.

#include <cstdlib>

#include "base/encoding/encoding.h"
#include "base/text/strings.h"
#include "e2e/harness.h"
#include "state/daemon/backend.h"

namespace qx::e2e {
namespace {

using sandbox::Fault;

constexpr std::string_view kReference = "qx://Production/Database/password";

class OpenedKeys : public QxTest {
 protected:
  void SetUp() override { SignIn(); }

  // The RSA decryptions of a read of the database's password, which has to succeed.
  size_t ReadingDecrypts(std::string_view reference = kReference, std::string_view value = "db-s3cret") {
    const Outcome outcome = Qx({"read", "-n", "--debug", std::string(reference)});
    EXPECT_EQ(outcome.Code, 0) << outcome;
    EXPECT_EQ(outcome.Out, value);
    return text::Count(outcome.Err, "RSA decryption");
  }

  // The daemon, as another process of the same user reaches it.
  daemon::Backend& Daemon() {
    if (!daemon_) {
      EXPECT_EQ(setenv("QX_SOCK", (Env["XDG_RUNTIME_DIR"] + "/qx-daemon.sock").c_str(), 1), 0);
      daemon_ = MUST(daemon::NewRPCBackend());
    }
    return *daemon_;
  }
  std::string VaultKey(const local::DecryptedVault& vault, std::string_view name) {
    return fmt::format("/{}/vaults/{}/{}", Box().Owner.UUID, vault.UUID, name);
  }
  std::string KeysetsKey() { return fmt::format("/{}/keysets/opened", Box().Owner.UUID); }

  // Warm: the second read after a start finds every copy.
  void Warm() {
    ReadingDecrypts();
    EXPECT_EQ(ReadingDecrypts(), 0);
  }

 private:
  std::unique_ptr<daemon::Backend> daemon_;
};

TEST_F(OpenedKeys, AWarmReadMakesNoRSADecryptionAndTheCopiesHoldNothingInTheClear) {
  EXPECT_GT(ReadingDecrypts(), 0);
  EXPECT_EQ(ReadingDecrypts(), 0);

  const crypto::SymmetricKey& key = Box().Production.Key;
  for (const std::string& name :
       {KeysetsKey(), VaultKey(Box().Production, "opened"), VaultKey(Box().Shared, "opened")}) {
    const std::string copy = MUST(Daemon().Get(name));
    EXPECT_THAT(copy, Not(IsEmpty())) << name;
    for (const std::string& clear : {std::string(key.Key.View()), base64::RawURLEncode(key.Key),
                                     base64::Encode(key.Key), std::string(R"("kty")"), std::string(R"("k")")}) {
      EXPECT_THAT(copy, Not(HasSubstr(clear))) << name;
    }
  }
}

TEST_F(OpenedKeys, ACopyCountsOnlyForItsSessionItsVaultItsVersionAndItsKeysets) {
  Warm();

  // Another session of the same user opens none of them, and keeps its own.
  SignIn();
  EXPECT_GT(ReadingDecrypts(), 0);
  EXPECT_EQ(ReadingDecrypts(), 0);

  // Production's copy filed under Shared's vault is refused there, and costs Shared its RSA decryption.
  const std::string production = MUST(Daemon().Get(VaultKey(Box().Production, "opened")));
  ASSERT_OK(Daemon().Set(VaultKey(Box().Shared, "opened"), production));
  EXPECT_EQ(ReadingDecrypts(), 1);
  EXPECT_EQ(ReadingDecrypts(), 0);

  // After an edit the vault's copy is of an older version: it goes, and when it is filed again it is refused again.
  Ok({"item", "edit", "Database", "--vault", "Production", "password=new-s3cret"});
  EXPECT_EQ(ReadingDecrypts(kReference, "new-s3cret"), 1);
  ASSERT_OK(Daemon().Set(VaultKey(Box().Production, "opened"), production));
  EXPECT_EQ(ReadingDecrypts(kReference, "new-s3cret"), 1);
  EXPECT_EQ(ReadingDecrypts(kReference, "new-s3cret"), 0);

  // A keyset more changes the keysets: no copy of before counts, the vaults' neither.
  const std::string keysets = MUST(Daemon().Get(KeysetsKey()));
  Box().Seed.Join(Box().Seed.AddGroup("Auditors"), Box().Owner);
  const size_t changed = ReadingDecrypts(kReference, "new-s3cret");
  EXPECT_EQ(changed, 4 + 1 + 3) << "the four keysets of the groups and one more, and the three vaults";
  ASSERT_OK(Daemon().Set(KeysetsKey(), keysets));
  EXPECT_EQ(ReadingDecrypts(kReference, "new-s3cret"), 5);
  EXPECT_EQ(ReadingDecrypts(kReference, "new-s3cret"), 0);
}

// A proxy that recorded the traffic gives the vault listing from before a rename again, while the daemon still holds
// that listing and the copies of what it opened to; and a local process files one vault's record and copy under
// another. Each is refused or missed as it is without the copies.
TEST_F(OpenedKeys, TheRecordChecksHoldBesideTheCopies) {
  Warm();
  Ok({"vault", "edit", "Production", "--name", "Live"});
  HTTP().Inject({.Route = "GET /api/v1/vaults", .Does = Fault::kReplay, .Times = Fault::kAlways});
  for (const Args& args :
       {Args{"read", "qx://Live/Database/password"}, Args{"read", std::string(kReference)}, Args{"vault", "list"}}) {
    const Outcome outcome = Qx(args);
    EXPECT_TRUE(Failed(outcome, fmt::format("the service answered with an older version of vault \"{}\": its "
                                            "attribute version is ",
                                            Box().Production.UUID)))
        << outcome;
    EXPECT_EQ(outcome.Out, "");
  }
  HTTP().ClearFaults();
  EXPECT_GT(ReadingDecrypts("qx://Live/Database/password"), 0);
  EXPECT_EQ(ReadingDecrypts("qx://Live/Database/password"), 0);

  for (const std::string_view name : {"vault", "opened"}) {
    ASSERT_OK(Daemon().Set(VaultKey(Box().Shared, name), MUST(Daemon().Get(VaultKey(Box().Production, name)))));
  }
  const Outcome shared = Qx({"vault", "get", Box().Shared.UUID, "--format", "json", "--debug"});
  ASSERT_EQ(shared.Code, 0) << shared;
  EXPECT_THAT(shared.Out, HasSubstr(R"("name": "Shared")"));
  EXPECT_EQ(text::Count(shared.Err, "RSA decryption"), 1);
}

TEST_F(OpenedKeys, SignoutLeavesNoCopyUsable) {
  Warm();
  const std::string keysets = MUST(Daemon().Get(KeysetsKey()));
  Ok({"signout"});
  EXPECT_FALSE(Qx({"read", std::string(kReference)}).Code == 0);
  SignIn();
  ASSERT_OK(Daemon().Set(KeysetsKey(), keysets));
  EXPECT_GT(ReadingDecrypts(), 4);
}

}  // namespace
}  // namespace qx::e2e
