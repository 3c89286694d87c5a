/*
 * Drives the account administration calls against a sandbox service whose records the tests can
 * also read and alter under a lock. The fixture signs in as the owner and keeps that API for the
 * whole test. A test makes a change and then looks at the requests recorded per route, at the
 * service's records, or at the vaults that another person can open after a sign-in of their own.
 * Faulty or stale replies are put in the service's place by route, and many tests end by counting
 * that nothing was sent. A fake trust log stays off until a test turns it on.
 */
#include "core/errors/errors.h"
#include "sandbox/sandbox.h"
#include "unit/velmo/machine.h"
#include "velmo/api/account.h"
#include "velmo/api/google_provisioning.h"
#include "velmo/api/groups.h"
#include "velmo/api/keysets.h"
#include "velmo/api/object_data.h"
#include "velmo/api/service_account_tokens.h"
#include "velmo/api/service_accounts.h"
#include "velmo/api/trust_log.h"
#include "velmo/api/users.h"
#include "velmo/api/vaults.h"
#include "velmo/auth/signin.h"
#include "velmo/auth/static_source.h"
#include "velmo/device/device.h"
#include "velmo/sajwt/sajwt.h"
#include "velmo/velmo.h"

namespace qx::api {
namespace {

using sandbox::Accessor;
using sandbox::Member;
using ::testing::Pair;
using Strings = std::vector<std::string>;

// Routes as the sandbox records them, with a star for the changing part of a path. The same text
// serves for counting requests and for replacing replies.
constexpr char kAccount[] = "GET /api/v3/account";
constexpr char kConfirm[] = "PUT /api/v2/people/confirm";
constexpr char kCreateVault[] = "POST /api/v2/vault";
constexpr char kDeletePeople[] = "DELETE /api/v3/people";
constexpr char kListUsers[] = "GET /api/v2/users";
constexpr char kMemberships[] = "PATCH /api/v3/group/*/membership";
constexpr char kPublicKeys[] = "GET /api/v2/user/pubkeys";
constexpr char kVaultPreflight[] = "GET /api/v1/vault/preflight/create";

// Keeps each action as {"kind": record}, and numbers its entries.
struct FakeLog final : TrustLogSource {
  // Holds no state of its own: actions and numbering live in the FakeLog, so they carry on from
  // one Writer to the next. The log must outlive its writers.
  struct Writer final : TrustLogClient {
    explicit Writer(FakeLog& log) : Log(log) {}

    Status Send(const std::vector<TrustLogAction>& actions, const SendCallback& send) override {
      // The actions are noted before the callback runs, so they stay in the log even if the
      // service then refuses the change.
      return send(note(actions));
    }
    Result<model::User> SendServiceAccount(const trustlog_action::AddUser& action, const jwk::SymmetricKey& key,
                                           const ServiceAccountCallback& send) override {
      // The bookmark is built from the key's ID, which lets a test see which key was handed in.
      return send(note({action}), "bookmark of " + key.KID);
    }
    Result<std::string> ComputeGroupSymmetricKeyVerifier(const jwk::SymmetricKey& key) override {
      return "verifier of " + key.KID;
    }
    // Makes one entry per call, however many actions it holds. The counter is raised first, so the
    // first entry is "entry 1".
    std::string note(const std::vector<TrustLogAction>& actions) {
      // Called through std::visit with the concrete action, whose kKind becomes the key of the
      // record.
      const auto describe = [](const auto& action) {
        return json::Object{{std::string(action.kKind), json::ToValue(action)}};
      };
      for (const TrustLogAction& action : actions) Log.Actions.emplace_back(std::visit(describe, action));
      return fmt::format("entry {}", ++Log.Entries);
    }

    FakeLog& Log;
  };

  // Three outcomes: an error when Broken, which wins over On; a null client, which is no error and
  // means that changes are sent without an entry; or a new Writer.
  Result<std::unique_ptr<TrustLogClient>> Open(const Client&, KeysetController&) override {
    if (Broken) return Fail("the log is broken");
    if (!On) return nullptr;
    return std::make_unique<Writer>(*this);
  }

  bool On = false;
  bool Broken = false;
  int Entries = 0;
  json::Array Actions;
};

class Administration : public testing::Test {
 protected:
  // Opens a new session on each call, so the returned API starts with the rights that hold at that
  // moment. The clock and the log are shared with the fixture's own API.
  std::shared_ptr<velmo::API> signIn(const credentials::SigninCredentials& credentials) {
    const auto device = MUST(device::BuildDevice()).ModelDevice;
    auto session = MUST(auth::SigninWithCredentialsAndHeaders(credentials, device)).Session;
    return std::make_shared<velmo::API>(Client(auth::NewStaticSessionAuthController(session), clock_), nullptr, log_);
  }
  // The vaults that someone can really open after signing in.
  Strings vaultsOf(const credentials::SigninCredentials& credentials) {
    Strings names;
    for (const auto& vault : MUST(signIn(credentials)->Vaults().GetAll())) names.push_back(vault.Attrs.Name);
    return names;
  }
  // They share the robot's keyset, as new ones are slow to make.
  Member addUser(std::string_view name, std::string_view state = "A", std::string_view type = "R") {
    // The name also becomes the local part of the address. By default the user has state A and
    // type R; tests pass P for someone still to be confirmed and G for a guest.
    return seed_.AddUserInState(name, fmt::format("{}@acme.example", name), state, type, box_.Robot.Keyset);
  }
  // Asks for the public key along with the group, as grants and memberships are encrypted to it.
  model::Group groupOf(const Accessor& group) { return MUST(groups_.GetByUUID(group.UUID, {"pubkey"})); }
  // Goes to the service's own record and past the API, so a test sees what was really stored. An
  // unknown ID throws.
  sandbox::User& stored(const std::string& uuid) { return box_.Service.Lock()->Users.at(uuid); }

  // Switches both ends together: the client begins to send entries, and the service is told not to
  // check them, as "entry 1" is made up.
  void useFakeLog() { log_->On = box_.Service.Lock()->TrustLog.Unchecked = true; }

  // Counts since the start of the test or the last ForgetRequests, so sign-ins and earlier steps
  // matter for routes they share.
  size_t count(std::string_view route) { return http_.Requests(route).size(); }
  // Bodies travel sealed, so the service opens the last one recorded. At least one request is
  // needed: with none, count - 1 wraps round and at() throws.
  json::Value lastBody(std::string_view route) {
    return MUST(box_.Service.OpenBody(http_.Requests(route).at(count(route) - 1)));
  }
  // A successful reply in the service's place.
  void answer(const char* route, const json::Value& body, int times = 1) {
    // The reply is sealed with the key of the owner's session, as the client expects. It therefore
    // suits calls made through api_ and not those of another sign-in.
    const std::string session = MUST(api_->Client().Session())->UUID;
    const auto sealed = MUST(box_.Service.Lock()->Sessions.at(session).Key.EncryptV1(json::Encode(body)));
    http_.Inject({.Route = route, .Reply = {200, json::Encode(sealed)}, .Times = times});
  }

  // Members are set up in this order, and api_ depends on it: its initializer signs in, which
  // needs the sandbox, the certificate named by trust_, the clock and the log. The three
  // references below it point into api_ and come last for that reason.
  Machine machine_;
  sandbox::Sandbox box_;
  sandbox::Seeder& seed_ = box_.Seed;
  sandbox::Server& http_ = box_.Service.HTTP();
  ScopedEnv trust_{"SSL_CERT_FILE", machine_.Home.Write("service.pem", box_.Certificate.PEM)};
  FakeClock clock_;
  std::shared_ptr<FakeLog> log_ = std::make_shared<FakeLog>();
  std::shared_ptr<velmo::API> api_ = signIn(box_.Owner.Computed);
  GroupAPI& groups_ = api_->Groups();
  UserAPI& users_ = api_->Users();
  VaultAPI& vaults_ = api_->Vaults();
};

TEST_F(Administration, ANewVaultGoesToTheGroupsThatTheServiceAsksFor) {
  // Creates a real vault and returns who got access and with which bits, in the order of the list,
  // which the expectations compare as well.
  const auto rights = [&](AdminManageOption admins) {
    std::vector<std::pair<std::string, uint64_t>> entries;
    for (const auto& entry : MUST(vaults_.Create("New", "", "", admins)).Access) {
      entries.emplace_back(entry.AccessorUUID, entry.ACL);
    }
    return entries;
  };
  const auto me = Pair(box_.Owner.UUID, 0x7FFFFFFF);
  const auto recovery = Pair(box_.Recovery.UUID, 1);
  const auto owners = Pair(box_.Owners.UUID, 2);
  const auto admins = Pair(box_.Administrators.UUID, 2);
  constexpr char kPolicy[] = "GET /api/v2/policies/*/*";

  EXPECT_THAT(rights(AdminManageOption::kAccountDefault), ElementsAre(me, recovery, owners, admins));
  EXPECT_THAT(rights(AdminManageOption::kDeny), ElementsAre(me, recovery, owners));
  // With the account's default turned off, kAllow still lets the administrators in, so the
  // explicit option wins.
  box_.Service.Lock()->AdminsManageNewVaults = false;
  EXPECT_THAT(rights(AdminManageOption::kAllow), ElementsAre(me, recovery, owners, admins));
  // None of the vaults so far needed the policy, as they went to the built-in groups.
  EXPECT_EQ(count(kPolicy), 0);

  const Accessor audit = seed_.AddGroup("Audit");
  // A made-up group and the team take the administrators' place. One policy request is enough for
  // both.
  box_.Service.Lock()->DefaultVaultGroups = {audit.UUID, box_.TeamMembers.UUID};
  EXPECT_THAT(rights(AdminManageOption::kAccountDefault),
              ElementsAre(me, recovery, owners, Pair(audit.UUID, 2), Pair(box_.TeamMembers.UUID, 2)));
  EXPECT_EQ(count(kPolicy), 1);

  const auto create = [&] { return vaults_.Create("New", "", "", AdminManageOption::kAllow); };
  http_.ForgetRequests();
  // This preflight names a custom group but nothing more, and creation stops before the policy is
  // even asked for.
  answer(kVaultPreflight, json::Object{{"adminGroupUuids", json::Array{audit.UUID}}});
  EXPECT_TRUE(FailsWith(create(), "default permissions not defined for group type 'U'"));
  EXPECT_EQ(count(kPolicy), 0);
  // Each replaced reply is used up by the next creation, so every step from here on meets a single
  // fault: an empty policy, a refused one, and then an empty preflight.
  answer(kPolicy, json::Object());
  EXPECT_TRUE(FailsWith(create(), "default permissions not defined for group type 'U'"));
  http_.Inject({.Route = kPolicy, .Reply = {403}});
  EXPECT_TRUE(FailsWith(create(), "failed to get vault default permissions policy: "));
  answer(kVaultPreflight, nullptr);
  EXPECT_TRUE(FailsWith(create(), "create vault preflight cannot be nil"));
  // The vault is posted last, after the rights are known, so none of these failures leaves one
  // behind.
  EXPECT_EQ(count(kCreateVault), 0);
}

TEST_F(Administration, OnlyAnIconBecomesAnAvatar) {
  // Creates a vault with an icon keyword and returns the content of the stored avatar, or "none"
  // if the vault has no avatar.
  const auto avatar = [&](std::string_view keyword) -> Result<std::string> {
    const auto vault = QX_TRY(vaults_.Create("New", "", keyword, AdminManageOption::kDeny));
    const std::string id = QX_TRY(vaults_.Decrypt(vault)).Attrs.Avatar;
    return id.empty() ? "none" : box_.Service.Lock()->Files.at(id).Content;
  };
  // Replaces the service's list of icons with this one address.
  const auto listIcon = [&](const std::string& url) {
    answer("GET /api/v1/icons/vaults", json::Object{{"icons", json::Array{json::Object{{"url", url}}}}});
  };
  EXPECT_EQ(MUST(avatar("castle")), "icon 04500-chess-pawn.png");
  // The icon is fetched without the session header, so the session's ID does not reach the host
  // that serves icons.
  EXPECT_FALSE(http_.Requests("GET /icons/*").at(0).Header.Has("X-Drummalin-Session-ID"));
  EXPECT_THAT(MUST(avatar("")), StartsWith("icon "));

  http_.ForgetRequests();
  // The same failure has two outcomes. An icon asked for by keyword is an error, while with no
  // keyword the vault is created without an avatar.
  http_.Inject({.Route = "GET /icons/*", .Reply = {404, "<html>"}, .Times = 2});
  EXPECT_TRUE(FailsWith(avatar("castle"), "404 Not Found"));
  EXPECT_EQ(MUST(avatar("")), "none");
  // The file name is the one that castle looks for, so the refusal is due to the scheme and not to
  // a failed match.
  listIcon("file://" + machine_.Home.Write("04500-chess-pawn.png", "a private file"));
  EXPECT_TRUE(FailsWith(avatar("castle"), "scheme"));
  listIcon("https://icons.example/other.png");
  EXPECT_TRUE(FailsWith(avatar("castle"), "icon with keyword castle not found"));
  // Keywords are case-sensitive. An unknown one gets a different message than a known one whose
  // icon is not in the list.
  EXPECT_TRUE(FailsWith(avatar("Castle"), "no icon for keyword Castle found"));
  EXPECT_EQ(count("POST /api/v1/image"), 0);
}

TEST_F(Administration, NothingIsCreatedFromAnIncompleteReply) {
  const auto createVault = [&] { return vaults_.Create("New", "", "", AdminManageOption::kDeny); };
  const json::Value recovery = json::ToValue(groupOf(box_.Recovery));
  // Account replies, each lacking something: no groups, two recovery groups, a recovery group
  // without a key, no recovery group, and finally a whole one without the signed-in user. Two are
  // treated like none, so the client never picks one of them by chance.
  const std::pair<json::Array, const char*> cases[] = {
      {{}, "unable to retrieve recovery group public key"},
      {{recovery, recovery}, "unable to retrieve recovery group public key"},
      {{json::Object{{"type", "R"}}}, "unable to retrieve recovery group public key"},
      {{json::Object{{"type", "O"}}}, "unable to retrieve recovery group"},
      {json::Array(1, recovery), "the account's record lacks the signed-in user"},
  };
  for (const auto& [listed, message] : cases) {
    answer(kAccount, json::Object{{"groups", listed}});
    EXPECT_EQ(ErrorText(groups_.Create("New", "")), message);
  }
  // A group fails on this empty account for want of a recovery group; a vault fails on the missing
  // user.
  answer(kAccount, json::Object());
  EXPECT_TRUE(FailsWith(createVault(), "lacks the signed-in user"));

  // Replaced for good, as both calls below ask for the keysets.
  answer("GET /api/v2/account/keysets", json::Object(), sandbox::Fault::kAlways);
  EXPECT_TRUE(FailsWith(createVault(), "no active keyset"));
  EXPECT_TRUE(FailsWith(groups_.Create("New", ""), "no active keyset"));
  // The sum covers all failures above: neither a vault nor a group was ever posted.
  EXPECT_EQ(count(kCreateVault) + count("POST /api/v1/group"), 0);
  EXPECT_TRUE(errors::Is(groups_.GetByVault(sandbox::NewID()), errors::kNotFound));
}

TEST_F(Administration, KeysTravelWithGrantsAndMemberships) {
  const Member bo = seed_.AddUser("Bo", "bo@acme.example");
  // The vault's key must be encrypted to the new user, so a record fetched without its public key
  // cannot be given access.
  EXPECT_TRUE(FailsWith(vaults_.AddUserAccess({.UUID = bo.UUID}, box_.Production, 0x20), "user pubKey is nil"));
  const model::User user = MUST(users_.GetByUUID(bo.UUID, {"pubkey"}));
  ASSERT_OK(vaults_.AddUserAccess(user, box_.Production, sandbox::kRead));
  EXPECT_THAT(vaultsOf(bo.Computed), ElementsAre("Production"));
  // Bo can read the vault but not change rights on it, and this refusal comes from the service.
  EXPECT_TRUE(errors::Is(signIn(bo.Computed)->Vaults().UpdateUserAccess(user, box_.Production, 2), errors::kForbidden));
  // The highest bit checks that the ACL is written into the path as an unsigned number; as a
  // signed one it would turn negative.
  ASSERT_OK(vaults_.UpdateUserAccess(user, box_.Production, uint64_t{1} << 63));
  EXPECT_EQ(count("PATCH /api/v1/acl/person/*/*/9223372036854775808"), 1);
  ASSERT_OK(vaults_.RemoveUserAccess(user, box_.Production));

  // The owner is no member of this group, and so gets its keyset through the recovery group.
  const model::Group group = groupOf(seed_.AddGroup("Dev"));
  // Not being a member is no error here: the result is null, and callers have to check for it.
  EXPECT_EQ(MUST(groups_.KeysetForGroup(group)), nullptr);
  EXPECT_EQ(MUST(groups_.KeysetForGroup(groupOf(box_.Owners)))->UUID, box_.Owners.Keyset.UUID);
  ASSERT_OK(vaults_.AddGroupAccess(group, box_.Production, sandbox::kRead));
  // The group has access now, but Bo is not in it yet.
  EXPECT_THAT(vaultsOf(bo.Computed), IsEmpty());
  // Reads Bo's keyset version and the vault's access version, both of which a membership change
  // has to raise by one.
  const auto versions = [&] {
    const auto overview = MUST(api_->Account().Overview());
    return std::pair(stored(bo.UUID).Record.KeysetVersion,
                     overview.VersionsForVault(box_.Production.UUID)->AccessVersion);
  };
  const auto before = versions();
  ASSERT_OK(groups_.BulkGroupMembershipChangeReq(MUST(users_.GetPeoplePubKeys({bo.UUID})), {}, group));
  EXPECT_THAT(versions(), Pair(before.first + 1, before.second + 1));
  EXPECT_THAT(vaultsOf(bo.Computed), ElementsAre("Production"));
  // This check works on the user record passed in, which is why the groups are fetched with it.
  EXPECT_TRUE(FailsWith(groups_.NewGroupMembership(group, MUST(users_.GetByUUID(bo.UUID, {"groups"})), "R"),
                        "bo@acme.example is already a member of the \"Dev\" group."));

  http_.ForgetRequests();
  EXPECT_TRUE(FailsWith(signIn(bo.Computed)->Groups().BulkGroupMembershipChangeReq({}, {"X"}, groupOf(box_.Owners)),
                        "You don't have permission to add users to this group."));
  // One person without a key stops the whole change, the removal of Bo included. The count of zero
  // shows that nothing was sent in part.
  EXPECT_TRUE(FailsWith(groups_.BulkGroupMembershipChangeReq({{.UUID = "NOKEY"}}, {bo.UUID}, group), "NOKEY"));
  EXPECT_EQ(count(kMemberships), 0);
  ASSERT_OK(groups_.BulkGroupMembershipChangeReq({}, {bo.UUID}, group));
  EXPECT_THAT(vaultsOf(bo.Computed), IsEmpty());
}

TEST_F(Administration, MembershipChangesGoInBatchesOfAtMostAHundred) {
  const model::Group team = groupOf(box_.TeamMembers);
  // One stored user serves as the pattern for hundreds, so no new keys have to be made.
  const sandbox::User pattern = stored(addUser("pattern").UUID);
  using Sizes = std::vector<std::pair<size_t, size_t>>;
  // A batch holds at most 100 changes. Additions get what the removals leave, but at least 50 if
  // there are that many, and removals fill the rest. With 120 and 70, the first batch is 50 and
  // 50; the 70 and 20 that remain fit into the second. With 60 and 45, additions get 100 - 45 =
  // 55. An empty change sends nothing.
  const std::pair<std::pair<size_t, size_t>, Sizes> cases[] = {
      {{150, 0}, {{100, 0}, {50, 0}}}, {{120, 70}, {{50, 50}, {70, 20}}}, {{60, 45}, {{55, 45}, {5, 0}}},
      {{49, 49}, {{49, 49}}},          {{10, 150}, {{10, 90}, {0, 60}}},  {{0, 0}, {}},
  };
  for (const auto& [change, want] : cases) {
    std::vector<model::PersonPublicKey> add(change.first);
    for (model::PersonPublicKey& person : add) {
      // The person needs a matching user in the service, so a copy of the pattern is stored under
      // the new ID.
      person = {sandbox::NewUpperCaseID(), pattern.Keyset.PubKey};
      box_.Service.Lock()->Users[person.UUID] = pattern;
    }
    http_.ForgetRequests();
    ASSERT_OK(groups_.BulkGroupMembershipChangeReq(add, Strings(change.second, "GONE"), team));

    Sizes sizes;
    for (const sandbox::Request& request : http_.Requests(kMemberships)) {
      const json::Value body = MUST(box_.Service.OpenBody(request));
      sizes.emplace_back(body["add"].Elements().size(), body["remove"].Elements().size());
    }
    EXPECT_EQ(sizes, want);
    // The sizes alone would not show a wrong key or person, so each one added must also reach the
    // group.
    for (const auto& person : add) ASSERT_TRUE(box_.Service.Lock()->Reaches(team.UUID, person.UUID));
  }
}

TEST_F(Administration, ConfirmsEveryoneInPagesAndKeepsGuestsOutOfTheTeam) {
  const Accessor managers = seed_.AddProvisionManagers(box_.Owner);
  const Member moved = seed_.AddTransferredUser("Cy Moved", "cy@acme.example", managers, box_.TeamMembers);
  const Member guest = addUser("guest", "P", "G");
  const Member member = addUser("member", "P");
  // With the moved user, the guest and the member this makes 30 people, more than one page.
  for (int i = 0; i < 27; ++i) addUser(fmt::format("user{}", i), "P");

  useFakeLog();
  std::vector<std::pair<uint32_t, uint32_t>> reports;
  ASSERT_OK(users_.ConfirmAll([&](ConfirmProgress now) { reports.emplace_back(now.TotalCount, now.ProcessedCount); }));
  // The total stays at 30 while the processed count grows, first by a page of 25 and then by the
  // remaining five.
  EXPECT_THAT(reports, ElementsAre(Pair(30, 25), Pair(30, 30)));
  EXPECT_THAT(log_->Actions, SizeIs(29));
  // Each page makes one log entry, so the last request carries the second.
  EXPECT_EQ(lastBody(kConfirm)["trustLogEntry"].String(), "entry 2");
  EXPECT_TRUE(lastBody(kConfirm)["vaultaccess"].IsNull());

  // The guest is confirmed with the others but opens no vault, while the member gets the team's
  // Shared one.
  EXPECT_THAT(vaultsOf(moved.Computed), UnorderedElementsAre("Employee", "Shared"));
  EXPECT_THAT(vaultsOf(member.Computed), ElementsAre("Shared"));
  EXPECT_THAT(vaultsOf(guest.Computed), IsEmpty());
}

TEST_F(Administration, ConfirmingOutlastsALaggingReplicaButNotForEver) {
  seed_.AddProvisionManagers(box_.Owner);
  // Builds a listing from the user's record as it is now. Taken before the confirmation, it later
  // serves as the answer of a replica that lags behind.
  const auto listing = [&](const Member& user) {
    const json::Value listed = json::ToValue(sandbox::Summary(stored(user.UUID).Record));
    return json::Object{{"users", json::Array(1, listed)}, {"totalCount", 1}};
  };
  // The user is listed as pending five times, yet must be confirmed only once, so people already
  // handled are remembered between listings.
  answer(kListUsers, listing(addUser("first", "P")), 5);
  ASSERT_OK(users_.ConfirmAll());
  EXPECT_EQ(count(kConfirm), 1);

  http_.ForgetRequests();
  const time::Time start = clock_.Now();
  // The service claims three people but lists none, and this never changes.
  answer(kListUsers, json::Object{{"totalCount", 3}}, sandbox::Fault::kAlways);
  EXPECT_TRUE(FailsWith(users_.ConfirmAll(), "still counts 3"));
  // After five listings the call gives up. The waits in between add up to four seconds on the fake
  // clock, so the test does not really sleep.
  EXPECT_EQ(count(kListUsers), 5);
  EXPECT_EQ(clock_.Now(), start + 4s);
}

TEST_F(Administration, NobodyIsConfirmedWithoutKeys) {
  seed_.AddProvisionManagers(box_.Owner);
  const model::User user = MUST(users_.GetByUUID(addUser("pending", "P").UUID, {"pubkey"}));
  const std::string refusal = fmt::format("cannot confirm user {}: missing ", user.UUID);
  const model::PersonPublicKey keys = MUST(users_.GetPeoplePubKeys({user.UUID})).at(0);
  // The same person with the signing key but without the public key. The list that follows also
  // tries a reply with no keys at all.
  const json::Value withoutRSA = json::ToValue(std::vector{model::PersonPublicKey{user.UUID, {}, keys.SPubKey}});

  for (const json::Value& reply : {json::Value(json::Array()), withoutRSA}) {
    answer(kPublicKeys, reply);
    EXPECT_EQ(ErrorText(users_.ConfirmAll()), refusal + "public key");
  }
  useFakeLog();
  answer(kPublicKeys, withoutRSA);
  EXPECT_EQ(ErrorText(users_.ConfirmPendingUser(user)), refusal + "public key");
  // With the log on, the signing key is needed too, because it is recorded as the person's
  // identity key.
  answer(kPublicKeys, json::ToValue(std::vector{model::PersonPublicKey{user.UUID, keys.PubKey}}));
  EXPECT_EQ(ErrorText(users_.ConfirmPendingUser(user)), refusal + "signing key");
  EXPECT_EQ(count(kConfirm), 0);

  // No reply is replaced this time, so the real keys arrive and the same user can be confirmed.
  ASSERT_OK(users_.ConfirmInvitedUser(user, {MUST(groups_.NewGroupMembership(groupOf(box_.TeamMembers), user, "R"))}));
  EXPECT_EQ(json::Encode(log_->Actions.at(0)["AddUser"]["identity_key"]), json::Encode(json::ToValue(keys.SPubKey)));
  EXPECT_EQ(stored(user.UUID).Record.State, "A");
}

TEST_F(Administration, AProvisionedUserAcceptsIsConfirmedAndSignsIn) {
  // A missing group has an error of its own, so callers can tell it from a failed request.
  EXPECT_TRUE(groups_.GetProvisionManagerGroup(MUST(api_->Account().GetInfo({"groups"})))
                  .error()
                  .Is(ErrNoProvisionManagerGroup));
  const Accessor managers = seed_.AddProvisionManagers(box_.Owner);
  // Administrators now hold the same permission, and the dedicated group must still be the one
  // found.
  box_.Service.Lock()->Groups.at(box_.Administrators.UUID).Permissions |= model::kPermissionProvisionPeople;
  EXPECT_EQ(MUST(groups_.GetProvisionManagerGroup(MUST(api_->Account().GetInfo({"groups"})))).UUID, managers.UUID);

  const auto details = MUST(api_->Account().GetProvisioningAccountDetails({}));
  const model::User user = MUST(users_.Create(details, {"di@acme.example", "Di", "Jones", "de", true}));
  const json::Value registration = lastBody("POST /api/v1/provision/user")["user"];
  EXPECT_EQ(registration["FirstName"].String() + "|" + registration["Name"].String(), "Di|");
  EXPECT_EQ(http_.Requests("PUT /api/v1/provision/user/*/start").at(0).Target.Query().Get("token"), "true");
  // The new user's vault is made by the owner and stays with the owner until the user takes it
  // over.
  EXPECT_THAT(vaultsOf(box_.Owner.Computed), Contains("Di Jones' Employee Vault"));

  const std::string url = box_.Service.URL();
  EXPECT_FALSE(UserAPI::Accept(user.Email, url, user.UUID, "a guess"));
  // The token is read from the service's own record. A wrong one was refused just before, without
  // using up the right one.
  const auto secrets = MUST(UserAPI::Accept(user.Email, url, user.UUID, stored(user.UUID).Transfer->Token));
  ASSERT_OK(users_.Confirm(details.AccountType, MUST(users_.GetPeoplePubKeys({user.UUID})).at(0)));

  // Signs in with the password and secret key that Accept returned, which proves that they match
  // what the service has stored.
  credentials::SigninPasswordCredentials typed;
  typed.URL = url;
  typed.Email = user.Email;
  typed.Password = secrets.Password;
  typed.SecretKey = MUST(crypto::NewSecretKey(secrets.SecretKey));
  // The vault that the owner saw as Di Jones' Employee Vault is plain Employee to its user, and it
  // is gone from the owner's list.
  EXPECT_THAT(vaultsOf(typed), UnorderedElementsAre("Employee", "Shared"));
  EXPECT_THAT(vaultsOf(box_.Owner.Computed), UnorderedElementsAre("Personal", "Production", "Shared"));
}

TEST_F(Administration, ReadsAndChangesPeople) {
  seed_.AddProvisionManagers(box_.Owner);
  const Member bo = addUser("bo", "N", "G");
  // Somebody unknown is an empty result and not an error, and the lookup of keys gives an empty
  // list.
  EXPECT_FALSE(MUST(users_.GetPerson("NOBODY")));
  EXPECT_THAT(MUST(users_.GetPeoplePubKeys({"NOBODY"})), IsEmpty());
  EXPECT_FALSE(MUST(users_.GetByEmail("")));
  // Two addresses joined by a comma are taken as a single one, which nobody has, and not as a list
  // to search.
  EXPECT_FALSE(MUST(users_.GetByEmail("nobody@acme.example,ada@acme.example")));
  // Owner, robot and Bo all exist, yet two are listed; the robot turns up when type S is asked
  // for.
  EXPECT_THAT(MUST(users_.GetAll()), SizeIs(2));
  EXPECT_EQ(MUST(users_.GetWithType("S")).at(0).UUID, box_.Robot.UUID);

  model::Person person = MUST(users_.GetPerson(bo.UUID)).value();
  person.Language = "fr";
  person.Email = "new@acme.example";
  // The same record carries both changes. The language takes effect at once, while the address is
  // kept as a proposal.
  ASSERT_OK(users_.ChangeLanguage(person));
  ASSERT_OK(users_.ProposeEmailChange(person));
  EXPECT_EQ(stored(bo.UUID).Record.Language, "fr");
  EXPECT_EQ(MUST(api_->Account().GetAccountProposedEmailChanges()).at(0).Email, person.Email);

  // The service fails once with a deadlock, and the call has to try again by itself to succeed.
  http_.Inject({.Route = "PUT /api/v2/provision/user/*/suspend", .Reply = {409, R"({"reason":"deadlock"})"}});
  ASSERT_OK(users_.SuspendProvisionedUser(bo.UUID));
  EXPECT_EQ(MUST(users_.GetWithState("B")).at(0).UUID, bo.UUID);
}

TEST_F(Administration, LoggedChangesCarryTheirEntry) {
  constexpr char kCreateGroup[] = "POST /api/v1/group";
  constexpr char kDeleteGroup[] = "DELETE /api/v2/group/*";
  ASSERT_OK(groups_.Delete(MUST(groups_.Create("Unlogged", ""))));
  // Without a log the field is left out altogether and not sent empty, and the body of a deletion
  // is an empty object.
  EXPECT_EQ(lastBody(kCreateGroup).Find("trustLogEntry"), nullptr);
  EXPECT_EQ(json::Encode(lastBody(kDeleteGroup)), "{}");

  useFakeLog();
  const model::Group group = MUST(groups_.Create("Logged", ""));
  EXPECT_EQ(lastBody(kCreateGroup)["trustLogEntry"].String(), "entry 1");
  // The verifier names the key it was computed from, which must be the group's active keyset.
  EXPECT_EQ(log_->Actions.at(0)["AddGroup"]["symmetric_key_verifier"].String(),
            "verifier of " + group.ActiveKeysetUUID);
  ASSERT_OK(groups_.Delete(group));
  EXPECT_EQ(lastBody(kDeleteGroup)["trustLogEntry"].String(), "entry 2");
  EXPECT_EQ(log_->Actions.at(1)["RemoveGroup"]["uuid"].String(), group.UUID);

  // Somebody who was never confirmed is deleted without an entry, so the next logged deletion gets
  // number 3.
  ASSERT_OK(users_.Delete(addUser("pending", "P").UUID));
  EXPECT_EQ(lastBody(kDeletePeople).Find("trustLogEntry"), nullptr);
  ASSERT_OK(users_.Delete(addUser("suspended", "S").UUID));
  EXPECT_EQ(lastBody(kDeletePeople)["trustLogEntry"].String(), "entry 3");
  // Whether to log depends on the user's state, so the lookup comes first and its failure stops
  // the deletion.
  EXPECT_TRUE(FailsWith(users_.Delete("NOBODY"), "failed to look up user state before delete: "));

  const auto robot = MUST(api_->ServiceAccounts().Create("Server", "C"));
  const json::Value created = lastBody("POST /api/v3/serviceaccounts");
  EXPECT_EQ(created["trustLogEntry"].String(), "entry 4");
  EXPECT_EQ(created["trustLogBookmark"].String(), "bookmark of " + robot.Keyset.UUID);
  const json::Value added = log_->Actions.at(3)["AddUser"];
  EXPECT_EQ(added["uuid"].String(), robot.Credentials.UserUUID);
  // In a JSON Web Key, d is the private part, which must not end up in the log.
  EXPECT_EQ(added["identity_key"].Find("d"), nullptr);
  ASSERT_OK(api_->ServiceAccounts().Delete(robot.Credentials.UserUUID));
  EXPECT_EQ(lastBody(kDeletePeople)["trustLogEntry"].String(), "entry 5");

  // The log has to see a refusal as it came.
  const Status refused = groups_.Delete(groupOf(box_.Owners));
  // The HTTP error must still be found inside the returned one, with its status.
  ASSERT_NE(refused.error().As<request::HTTPSendError>(), nullptr);
  EXPECT_EQ(refused.error().As<request::HTTPSendError>()->Reply.StatusCode, 403);
  log_->Broken = true;
  // This group is already deleted, yet the error is the log's, so the log is opened before the
  // service is asked.
  EXPECT_EQ(ErrorText(groups_.Delete(group)), "failed to get trust log client: the log is broken");
}

TEST_F(Administration, AServiceAccountGetsItsVaultsGroupsAndThrottleKey) {
  ServiceAccountAPI& accounts = api_->ServiceAccounts();
  // Access comes in two ways: the team's keyset brings the Shared vault, and the ACL pair brings
  // Production directly.
  const auto robot = MUST(accounts.Create("Builder", "M",
                                          {.GroupKeysets = {{box_.TeamMembers.UUID, box_.TeamMembers.Keyset}},
                                           .VaultACLPairs = {{box_.Production, 0x20}},
                                           .ExpiresIn = 1h,
                                           .CanCreateVaults = true,
                                           .ServiceAccountsForAllFeatureFlagEnabled = true}));
  const std::string& uuid = robot.Credentials.UserUUID;
  EXPECT_THAT(vaultsOf(robot.Credentials), UnorderedElementsAre("Production", "Shared"));
  EXPECT_EQ(count("GET /api/v1/serviceaccounts/preflight/M"), 2);
  EXPECT_THAT(lastBody("POST /api/v3/serviceaccounts")["objectData"].Elements(), SizeIs(1));
  const auto record = MUST(accounts.GetByUUID(uuid));
  EXPECT_EQ(record.Permissions, 0x80000);
  // Measured by the real clock, with a minute to spare for the time the test itself takes.
  EXPECT_GT(record.ExpiresAt, time::Time::Now() + 59min);
  EXPECT_TRUE(FailsWith(accounts.GetByUUID(box_.Owner.UUID), "\" isn't a service account."));

  const auto itself = signIn(robot.Credentials);
  const auto session = MUST(itself->Client().Session());
  // The account may ask for its rate limits with a token made from its own throttle secret. The
  // same call with another robot's secret is refused as a bad request.
  ASSERT_OK(session->GenerateThrottleToken(*robot.Credentials.ThrottleSecret));
  EXPECT_EQ(MUST(itself->ServiceAccounts().GetRateLimits(uuid)).at(1).Used, 1);
  ASSERT_OK(session->GenerateThrottleToken(*box_.Robot.Computed.ThrottleSecret));
  EXPECT_TRUE(errors::Is(itself->ServiceAccounts().GetRateLimits(uuid), errors::kBadRequest));
}

TEST_F(Administration, TokensAreRegisteredOnlyWhenWhole) {
  jwt::SAJWT claims = jwt::NewSAJWT({sajwt::AccountUUIDOption(box_.Service.Lock()->Account.UUID),
                                     sajwt::AudienceOption({"events"}), sajwt::FeaturesOption(true, {"auditevents"})});
  const auto made = MUST(api_->ServiceAccounts().CreateWithToken("Events", "D", claims, {.ExpiresIn = 1h}));
  // An account made for a ready token has neither a throttle secret nor vault access.
  EXPECT_FALSE(made.Credentials.ThrottleSecret);
  EXPECT_EQ(json::Encode(lastBody("POST /api/v3/serviceaccounts")["access"]), "{}");
  // Checks the signature with the new account's key and returns the payload, whose subject must be
  // the new user, although the claims here were built without naming one.
  const auto payload = MUST(made.Keyset.SigningKeyPair->VerifyRaw(MUST(crypto::JWS::Parse(made.Token))));
  claims = MUST(json::Decode<jwt::SAJWT>(payload));
  EXPECT_EQ(claims.Subject, made.Credentials.UserUUID);

  // A second token for the same account needs an ID of its own.
  claims.ID = "second";
  ASSERT_OK(api_->ServiceAccounts().RegisterToken("Again", made.Keyset.UUID, claims, "hash"));
  // More than one audience is refused, so the list below holds the first token and "Again" but not
  // "Two".
  claims.Audience.emplace_back("other");
  EXPECT_TRUE(FailsWith(api_->ServiceAccountTokens().RegisterToken("Two", made.Keyset.UUID, claims, "hash"),
                        "Multiple JWT audiences"));
  const auto tokens = MUST(api_->ServiceAccountTokens().GetServiceAccountTokensByAccountUUID(claims.Subject)).Tokens;
  ASSERT_THAT(tokens, SizeIs(2));
  EXPECT_EQ(tokens[0].ExpectedSignatureHash(), MUST(jwt::SignatureHash(made.Token)));
}

TEST_F(Administration, ObjectDataReachesOnlyThoseWhoAreGivenIt) {
  constexpr std::string_view kType = objects::kObjectTypeConnect;
  constexpr char kCombined[] = "GET /api/v1/objects/*/access/combined";
  ObjectDataController& data = api_->ObjectData();
  const Member bo = addUser("bo");
  const Accessor dev = seed_.AddGroup("Dev");
  seed_.Join(dev, bo);
  const model::Group group = groupOf(dev);
  // Returns either the token or the error's text, so both outcomes can be compared as strings.
  const auto read = [&](ObjectDataController& source, std::string_view object) {
    objects::DataValueConnectCreateToken value;
    const Status status = source.GetObjectData(kType, object, value);
    return status ? value.Token : ErrorText(status);
  };
  // Bo signs in anew for each read, so nothing kept from before a change can hide its effect.
  const auto readAsBo = [&](std::string_view object) { return read(signIn(bo.Computed)->ObjectData(), object); };

  // Access cannot be given for a type before its first object exists, and this has an error of its
  // own.
  EXPECT_TRUE(data.AddSomeObjectDataAccess(kType, "a", group, {}).error().Is(ErrObjectDataAccessNotDefined));
  for (const char* object : {"a", "b", "c"}) {
    objects::DataValueConnectCreateToken value;
    value.Token = fmt::format("token {}", object);
    ASSERT_OK(data.AddObjectData(kType, object, value));
    EXPECT_EQ(read(data, object), value.Token);
  }
  // Without any access for the type Bo gets this message; once some is given, an object out of
  // reach is reported as missing access.
  EXPECT_EQ(readAsBo("a"), "access for serviceaccount.connect has not been configured");

  // Both grants go to Bo's group, but reading needs token-create, so a opens and b does not.
  ASSERT_OK(data.AddSomeObjectDataAccess(kType, "a", group, {"token-create"}));
  ASSERT_OK(data.AddSomeObjectDataAccess(kType, "b", group, {"token-delete"}));
  EXPECT_EQ(readAsBo("a"), "token a");
  EXPECT_EQ(readAsBo("b"), "missing required access");
  EXPECT_TRUE(FailsWith(data.AddSomeObjectDataAccess(kType, "z", group, {}), "no records exist for the provided"));
  ASSERT_OK(data.RemoveObjectDataForAccessor(kType, "a", group));
  EXPECT_EQ(readAsBo("a"), "missing required access");
  // The manage scope covers the whole type, so c opens without a grant of its own.
  EXPECT_THAT(MUST(data.AddObjectDataAccess(kType, objects::kScopeManage, &group))->ACL, ElementsAre("scope:manage"));
  EXPECT_EQ(readAsBo("c"), "token c");

  // What is kept answers for its own type only.
  http_.ForgetRequests();
  EXPECT_EQ(read(data, "a") + read(data, "b"), "token atoken b");
  // One request serves both reads: the first fetches the access and the second uses what was kept.
  EXPECT_EQ(count(kCombined), 1);
  objects::DataValueDataStreamingSigningKey other;
  EXPECT_EQ(ErrorText(data.GetObjectData("other", "a", other)), "access for other has not been configured");
  // An empty reply for the other type gives the same message as no access at all.
  answer(kCombined, json::Object());
  EXPECT_EQ(ErrorText(data.GetObjectData("other", "a", other)), "access for other has not been configured");
}

TEST_F(Administration, TheNewestProvisioningSecretIsChosen) {
  const auto secret = [&](std::string_view id) { return api_->GoogleProvisioning().GetApiSecret(id); };
  // The secrets are given as JSON text and stored encrypted for the owner under the given
  // integration ID.
  const auto add = [&](std::string_view id, std::string_view secrets) {
    seed_.AddGoogleCredential(id, box_.Owner, json::Object{{"apiSecrets", MUST(json::Parse(secrets))}});
  };
  EXPECT_TRUE(errors::Is(secret("one"), errors::kNotFound));
  // The secret with the latest time wins, except that empty ones are skipped: "new" at 2 beats
  // "old" at 1, the tie keeps the first, and the one at 3 is empty. The lower-case credential that
  // follows shows that IDs match in any case and that its empty secret does not hide the good one.
  add("ONE", R"([{"apiSecret":"old","createdAt":1},{"apiSecret":"new","createdAt":2},
                 {"apiSecret":"tie","createdAt":2},{"apiSecret":"","createdAt":3}])");
  add("one", R"([{"apiSecret":"","createdAt":3}])");
  add("two", R"([{"apiSecret":"","createdAt":3}])");
  EXPECT_EQ(MUST(secret("one")), "qxp_v1_new");
  EXPECT_TRUE(FailsWith(secret("two"), "payload contains no apiSecrets"));
  EXPECT_TRUE(FailsWith(secret("three"), "credential found for integration three"));

  auto copy = box_.Service.Lock()->Objects.at(sandbox::kGoogleCredentialType).Data.at(0);
  // Serves the altered copy without any keyset, so it cannot be decrypted.
  const auto reply = [&] {
    const json::Value data = json::ToValue(std::vector{copy});
    answer("GET /api/v1/hp/credential/access", json::Object{{"combinedAccess", json::Object{{"data", data}}}});
    return secret("one");
  };
  EXPECT_TRUE(FailsWith(reply(), "no keyset " + copy.EncryptedBy + " was returned"));
  // The reply lacks the keyset as well, but missing data is reported first.
  copy.Data.reset();
  EXPECT_TRUE(FailsWith(reply(), "OD has incomplete data"));
}

TEST(ConnectClaims, CarryOnlyRightsThatBothUserAndServerCanGive) {
  constexpr char kUserLacks[] = "can't grant access to the vault: You do not have the requested access to vault 'Dev'.";
  constexpr char kServerLacks[] =
      "doesn't have access to vault 'Dev'. To grant it access, use `qx connect vault grant --server S --vault v`";
  // Requested rights are found by vault name or by ID, and the ID wins: Dev asks for 0x30, v for
  // 0x20, and 0x20 is granted. With nothing requested the full 0x3f0 is needed, so a user with
  // 0x30 fails. Holding 0x2 is enough to pass on 0x30, but user and server are tested separately,
  // and a server with just 0x20 is refused.
  const struct {
    uint64_t User, Server;
    std::map<std::string, uint64_t> Requested;
    const char* Want;
  } cases[] = {
      {0x3F0, 0x3F0, {}, "granted 0x3f0"},
      {0x3F0, 0x3F0, {{"Dev", 0x30}}, "granted 0x30"},
      {0x3F0, 0x3F0, {{"Dev", 0x30}, {"v", 0x20}}, "granted 0x20"},
      {0x2, 0x2, {{"v", 0x30}}, "granted 0x30"},
      {0x30, 0x3F0, {}, kUserLacks},
      {0x2, 0x20, {{"v", 0x30}}, kServerLacks},
      {0x3F0, 0, {}, kServerLacks},
  };
  local::DecryptedVault vault;
  vault.UUID = "v";
  vault.Attrs.Name = "Dev";
  for (const auto& [user, server, requested, want] : cases) {
    // The user's rights come from two entries.
    const sajwt::Grant grant{{vault},
                             {{.VaultUUID = "v", .ACL = user & 0x20}, {.VaultUUID = "v", .ACL = user & ~0x20}},
                             {{.VaultUUID = "v", .ACL = server}, {.VaultUUID = "other", .ACL = 0x2}},
                             requested};
    const auto claims = sajwt::Create({}, "S", {"vaultaccess"}, grant);
    EXPECT_THAT(claims ? fmt::format("granted {:#x}", claims->Vaults.at(0).ACL) : ErrorText(claims), HasSubstr(want));
    EXPECT_TRUE(!claims || claims->Features == Strings{"vaultaccess"});
  }
  // Nobody holds any rights on this vault, yet the call succeeds: without the vaultaccess feature
  // vaults are neither checked nor put into the claims.
  const auto other = MUST(sajwt::Create({}, "S", {}, {{vault}}, {sajwt::AudienceOption({"events"})}));
  EXPECT_TRUE(other.Vaults.empty() && other.Features.empty());
}

}  // namespace
}  // namespace qx::api
