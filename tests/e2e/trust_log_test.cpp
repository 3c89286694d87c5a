/*
 * Runs the command-line tool against a sandboxed service and checks which trust log entries its
 * changes leave behind. The fixture switches the log on in the service's locked state, commands go
 * through Ok or Qx, and results are read back from that same state or from the requests HTTP()
 * recorded. Several tests also edit the state between commands to drop sessions or entries.
 * Expected entries and positions follow from the order of the commands.
 */
#include "base/encoding/encoding.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "e2e/harness.h"

namespace qx::e2e {
namespace {

class TrustLog : public QxTest {
 protected:
  void TurnOn() { Box().Service.Lock()->TrustLog.On = true; }

  // The kind of each entry's first action. The sandbox has checked their signatures, links and subjects.
  std::vector<std::string> Kinds() {
    std::vector<std::string> kinds;
    const auto state = Box().Service.Lock();
    for (const std::string& entry : state->TrustLog.Entries) {
      // An entry is split at its dots, and the second piece is base64url JSON. A payload such as
      // {"actions":[{"AddGroup":{}}]} yields "AddGroup".
      const json::Value payload = MUST(json::Parse(MUST(base64::RawURLDecode(text::Split(entry, ".").at(1)))));
      kinds.push_back(payload["actions"][0].Members().begin()->first);
    }
    return kinds;
  }

  // Five commands make changes, and their order fixes the order Kinds returns. The newcomer is
  // seeded straight into the service as pending, so it has no entry until it is confirmed.
  void MakeEveryKindOfChange() {
    Box().Seed.AddProvisionManagers(Box().Owner);
    const sandbox::Member newcomer =
        Box().Seed.AddUserInState("Bo", "bo@acme.example", model::user_state::kPending, model::user_type::kMember);
    Ok({"group", "create", "Ops"});
    Ok({"user", "confirm", newcomer.UUID});
    Ok({"user", "delete", newcomer.UUID});
    Ok({"group", "delete", "Ops"});
    robotToken_ =
        text::Trim(Ok({"service-account", "create", "CI", "--vault", "Production:read_items", "--raw"}), "\n");
  }

  std::string robotToken_;
};

TEST_F(TrustLog, ChangesCarryNoEntryWhileItIsOff) {
  SignIn();
  MakeEveryKindOfChange();
  // One status request for each of the five commands, so the setting is asked for again on each
  // run.
  EXPECT_THAT(HTTP().Requests("GET /api/v1/trustlog"), SizeIs(5));
  EXPECT_THAT(HTTP().Requests("GET /api/v1/trustlog/entries"), IsEmpty());
}

TEST_F(TrustLog, ChangesCarryChainedEntriesWhileItIsOn) {
  SignIn();
  TurnOn();
  MakeEveryKindOfChange();
  EXPECT_THAT(Kinds(), ElementsAre("AddGroup", "AddUser", "RemoveUser", "RemoveGroup", "AddUser"));
  // Four entries stood in the log before the last change, so its fetch starts at 4 and not at the
  // beginning.
  EXPECT_EQ(HTTP().Requests("GET /api/v1/trustlog/entries").back().Target.Query().Get("from"), "4");

  // On a machine of its own, the new service account starts from its creator's bookmark.
  {
    const auto state = Box().Service.Lock();
    // Sets the low 63 bits and leaves the top one clear, so the value also fits a signed 64-bit
    // integer.
    state->Users.at(state->TrustLog.Bookmarks.begin()->first).Record.CombinedPermissions = ~uint64_t{0} >> 1;
  }
  UseServiceAccount(robotToken_);
  Ok({"group", "create", "Robots", "--config", Root / "robot"});
  // Five entries precede this change. Starting at 5 from a separate configuration directory shows
  // that the position came from the service.
  EXPECT_EQ(HTTP().Requests("GET /api/v1/trustlog/entries").back().Target.Query().Get("from"), "5");
  EXPECT_THAT(Kinds(), SizeIs(6));
}

// The log's requests go to the account's server the way every other request does, whatever form its address has.
TEST_F(TrustLog, AnAddressWithoutASchemeReachesTheService) {
  const sandbox::Member& owner = Box().Owner;
  const std::string address(text::TrimPrefix(Box().Service.URL(), "https://"));
  const std::string token = Ok({"account", "add", "--address", address, "--email", owner.Email, "--secret-key",
                                owner.SecretKey.String(), "--signin", "--raw"},
                               owner.Password + "\n");
  Env["QX_SESSION_" + owner.UUID] = text::TrimSpace(token);
  Env["QX_ACCOUNT"] = owner.UUID;
  TurnOn();
  Ok({"group", "create", "Ops"});
  EXPECT_THAT(Kinds(), ElementsAre("AddGroup"));
}

TEST_F(TrustLog, IntegrationsAreLoggedAsUsers) {
  SignIn();
  TurnOn();
  Ok({"connect", "server", "create", "Edge", "--vaults", "Production"});
  Ok({"connect", "token", "create", "CI", "--server", "Edge", "--vault", "Production"});
  Ok({"connect", "server", "delete", "Edge"});
  Ok({"events-api", "create", "Audit"});
  // Four commands leave three entries, because creating the Connect token adds none.
  EXPECT_THAT(Kinds(), ElementsAre("AddUser", "RemoveUser", "AddUser"));
}

// A creation sent from inside the log whose reply is an earlier creation's is not done, and may have taken effect.
TEST_F(TrustLog, ACreationAnsweredWithAnEarlierOnesReplyIsInDoubt) {
  SignIn();
  TurnOn();
  Ok({"events-api", "create", "Audit"});
  // Counted after the first creation, so an equal count at the end means neither replayed request
  // added an account.
  const size_t users = Box().Service.Lock()->Users.size();
  HTTP().Inject({.Route = "POST /api/v3/serviceaccounts", .Does = sandbox::Fault::kReplay, .Times = 2});
  const Outcome account = Qx({"sa", "create", "CI", "--vault", "Production"});
  EXPECT_TRUE(Failed(account,
                     "failed to create service account: trustlog [transport]: the change got no answer that "
                     "could be taken (the request may have taken effect)"));
  EXPECT_EQ(account.Out, "");
  const Outcome events = Qx({"events-api", "create", "Replayed"});
  EXPECT_TRUE(Failed(events, "something went wrong while communicating with the server"));
  EXPECT_EQ(events.Out, "");
  EXPECT_EQ(Box().Service.Lock()->Users.size(), users);
  EXPECT_THAT(Kinds(), ElementsAre("AddUser"));
}

TEST_F(TrustLog, ALapsedSessionIsRenewedOrReported) {
  Box().Service.Lock()->Users.at(Box().Robot.UUID).Record.CombinedPermissions = ~uint64_t{0} >> 1;
  TurnOn();
  UseServiceAccount();
  Ok({"group", "create", "One"});
  // Dropping the service's sessions ends the one in use. The service account can sign in again
  // with its own token, so Two succeeds, while the user's lost session at Four is reported as an
  // error.
  Box().Service.Lock()->Sessions.clear();
  Ok({"group", "create", "Two"});

  SignIn();
  Ok({"group", "create", "Three"});
  Box().Service.Lock()->Sessions.clear();
  EXPECT_TRUE(Failed(Qx({"group", "create", "Four"}), "not currently signed in"));
}

TEST_F(TrustLog, AnOldKeysetGetsASigningKeyOnce) {
  {
    const auto state = Box().Service.Lock();
    crypto::EncryptedKeysetV1& keyset = state->Users.at(Box().Owner.UUID).Keyset;
    // Both halves go before SignIn, so the first change has to supply a new pair. The second finds
    // it in place, which leaves one signing-key request for two changes.
    keyset.SPubKey.reset();
    keyset.EncSPriKey.reset();
  }
  SignIn();
  TurnOn();
  Ok({"group", "create", "One"});
  Ok({"group", "create", "Two"});
  EXPECT_THAT(Kinds(), SizeIs(2));
  EXPECT_THAT(HTTP().Requests("POST /api/v1/trustlog/signing-key"), SizeIs(1));
}

TEST_F(TrustLog, NoChangeIsMadeWhenTheLogIsInDoubt) {
  SignIn();
  TurnOn();
  Ok({"group", "create", "Ops"});

  HTTP().Inject({.Route = "DELETE /api/v2/group/*", .Reply = {403, R"({"reason":""})"}});
  EXPECT_TRUE(Failed(Qx({"group", "delete", "Ops"}), "(403)"));
  // Forgets the refused delete, so the last check covers just the three attempts that follow.
  HTTP().ForgetRequests();

  HTTP().Inject({.Route = "GET /api/v1/trustlog", .Reply = {500}});
  EXPECT_TRUE(Failed(Qx({"group", "delete", "Ops"}), "failed to get trust log client"));

  // The local bookmark still points at entry 1, so the emptied log is caught as having lost it.
  Box().Service.Lock()->TrustLog.Entries.clear();
  EXPECT_TRUE(Failed(Qx({"group", "delete", "Ops", "--debug"}), "the trust log no longer holds entry 1"));

  // Mode 640 lets the group read the local files, and the tool then fails to get its bookmark. The
  // assertion also stops the test if find matches nothing, as chmod fails without a file.
  ASSERT_EQ(Sh("chmod 640 $(find . -path '*/trustlog/*')").Code, 0);
  EXPECT_TRUE(Failed(Qx({"group", "delete", "Ops"}), "get_bookmark host function failed"));
  EXPECT_THAT(HTTP().Requests("DELETE /api/v2/group/*"), IsEmpty());
}

}  // namespace
}  // namespace qx::e2e
