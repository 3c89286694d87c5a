/*
 * Runs the qx command line against a sandboxed service and checks both what it prints and what the
 * service holds afterwards. The tests seed users, groups and items through the box, run commands,
 * then read the state under the service's lock or through another command. Where a bad reply
 * matters, they inject a fault into the HTTP layer before the command runs. Steps within a test
 * build on each other: a state, a membership or a recorded reply left by one command is what the
 * next expectation depends on.
 */
#include "base/text/strings.h"
#include "e2e/harness.h"
#include "sandbox/provisioning/provisioning_service.h"
#include "sandbox/provisioning/scim_bridge.h"

namespace qx::e2e {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

// Starts each test signed in. StateOf reads the service's own state, while Column and RoleOf go
// through the command, so a test can check a change from either side.
class People : public QxTest {
 protected:
  void SetUp() override { SignIn(); }

  // For users who never sign in, and so can share a keyset.
  sandbox::Member AddIdle(std::string_view name, std::string_view state = "A") {
    // The address is a fresh ID, so idle users don't collide even when their names do. A test that
    // needs the address takes it from the returned member, and an expected message can only fix
    // the "@example.org" part.
    return Box().Seed.AddUserInState(name, fmt::format("{}@example.org", sandbox::NewID()), state, "R",
                                     Box().Robot.Keyset);
  }

  // The state is copied into the returned string while the temporary that holds the lock is still
  // alive. The lock is gone when the caller goes on to run a command.
  std::string StateOf(const std::string& id) { return Box().Service.Lock()->Users.at(id).Record.State; }

  // One member of each record that the command lists.
  std::vector<std::string> Column(const Args& args, std::string_view key = "name") {
    // Values keep the order and the duplicates of the command's output, so callers to whom order
    // means nothing compare with UnorderedElementsAre.
    const json::Value records = Json(args);
    std::vector<std::string> column;
    for (const json::Value& record : records.Elements()) column.push_back(record[key].String());
    return column;
  }

  // Looks only in the group "Ops", which the test must have created first, and takes the first
  // member with that name.
  std::string RoleOf(std::string_view user) {
    const json::Value members = Json({"group", "user", "list", "Ops"});
    for (const json::Value& member : members.Elements()) {
      if (member["name"].String() == user) return member["role"].String();
    }
    // An empty role means that the user isn't listed at all, which is how a test tells that a
    // revocation worked.
    return "";
  }
};

// Has no SetUp of its own, so its tests begin without the sign-in that People does. Those that
// need credentials set up a service account themselves.
class Administration : public QxTest {};

TEST_F(Administration, WrongCommandLinesFailBeforeSigningIn) {
  // Each line goes through the shell, so '' arrives as an empty argument and ' ' as a blank one.
  // Several entries sit just outside a limit: 24h1s is one second past 24 hours, -1s is one second
  // below zero, and the recovery line names 11 users where 10 are allowed.
  const std::pair<const char*, const char*> cases[] = {
      {"vault get", "You must specify the vault with either the <vaultID> or <vaultName> argument or as piped input."},
      {"vault list --user a --group b", "The '--user' and '--group' flags are mutually exclusive."},
      {"vault create x --allow-admins-to-manage maybe", "Value must either be 'true' or 'false'"},
      {"vault edit x", "Nothing to change. Use the '--name', '--description', '--icon' or"},
      {"vault user list ' '", "is blank."},
      {"vault group list", "You must specify the vault"},
      {"vault user grant --vault v --user u", "permissions"},
      {"vault user revoke --vault v --user u --permissions ''", "invalid permission"},
      {"group create ''", "is empty."},
      {"group edit x --name ''", "Nothing to change. Use the '--description' or '--name' options."},
      {"group edit x --add-permissions ManageGroups", R"(You cannot add the "ManageGroups" permission)"},
      {"group edit x --add-permissions provisionpeople", "isn't a recognized group permission."},
      {"group edit x --add-permissions ProvisionPeople,Recover", "No permissions changed."},
      {"group list --user a --vault b", "You can't use '--vault' and '--user' in the same command."},
      {"group user grant --user a --group b --role boss", "Value must be one of 'manager,member'"},
      {"user confirm x --all", "cannot use the '--all' flag and a <user> argument at the same time"},
      {"user suspend x --deauthorize-devices-after 24h1s", "after less than 24 hours."},
      {"user suspend x --deauthorize-devices-after -1s", "after 0 or more seconds."},
      {"user recovery begin 1 2 3 4 5 6 7 8 9 10 11", "at most 10 users"},
      {"user recovery begin a ' '", "You must specify the users"},
      {"user edit x", "Nothing to change."},
      {"user get", "you must provide either the <user> argument or the '--me' flag"},
      {"user get x --me", "mutually exclusive"},
      {"user get x --fingerprint --public-key", "you can't use both"},
      {"user list --group a --vault b", "mutually exclusive"},
      {"provisioning configure --token plain --url u", "token must be a qx:// secret reference"},
      {"provisioning google sync --integration nope", "must pass a valid integration UUID"},
      {"provisioning google sync --integration aaaaaaaaaaaaaaaaaaaaaaaaaa", "QX_SERVICE_ACCOUNT_TOKEN is not set."},
  };
  for (const auto& [line, message] : cases) EXPECT_TRUE(Failed(Sh(fmt::format("qx {}", line)), message)) << line;
}

// The lookup takes a piped object without an ID, and finds nobody: not one without a name, nor one called "-".
TEST_F(People, APipedObjectWithoutAnIDNamesNobody) {
  // These two are bait: a lookup that took the missing ID as an empty name, or "-" as a name,
  // would find them. One is active and the other suspended, so that a wrongly aimed suspension or
  // reactivation would show in the state.
  const sandbox::Member nameless = AddIdle("");
  const sandbox::Member dash = AddIdle("-", "S");
  for (const char* line : {"user delete", "user delete -", "user suspend", "user reactivate -", "user confirm -",
                           "user edit --name N", "user edit - --name N"}) {
    // The piped object has a name but no ID. The message quotes "" and not "x", which shows that
    // the name isn't used in place of the ID.
    EXPECT_TRUE(Failed(Qx(text::Split(line, " "), R"({"name": "x"})"), R"("" isn't a user in this account.)")) << line;
  }
  EXPECT_EQ(StateOf(nameless.UUID), "A");
  EXPECT_EQ(StateOf(dash.UUID), "S");
  EXPECT_EQ(Box().Service.Lock()->Users.at(dash.UUID).Record.FullName(), "-");
  // With nothing piped the complaint is a different one: the argument itself is missing.
  EXPECT_TRUE(Failed(Qx({"user", "delete"}), "You must specify the user with either the <userID> or <name>"));

  const std::string namelessGroup = Box().Seed.AddGroup("").UUID;
  const std::string dashGroup = Box().Seed.AddGroup("-").UUID;
  for (const char* line :
       {"group delete", "group delete -", "group edit --name N", "group edit - --name N", "group get", "group get -"}) {
    EXPECT_TRUE(Failed(Qx(text::Split(line, " "), R"({"name": "x"})"), R"("" isn't a group in this account.)")) << line;
  }
  // The commands above included edits to the name N and deletions, so an unchanged name and a
  // state other than deleted rule out both.
  for (const auto& [id, name] : {std::pair{namelessGroup, ""}, std::pair{dashGroup, "-"}}) {
    const model::Group group = Box().Service.Lock()->Groups.at(id);
    EXPECT_EQ(group.Name, name);
    EXPECT_NE(group.State, model::group_state::kDeleted);
  }
  EXPECT_TRUE(Failed(Qx({"group", "delete"}), "You must specify the group with either the <groupID> or <groupName>"));
}

TEST_F(People, AGroupFromCreationToDeletion) {
  const json::Value created = Json({"group", "create", "Ops", "--description", "On call"});
  const std::string id = created["id"].String();
  EXPECT_EQ(created["type"].String(), "USER_DEFINED");
  // The group was created as "Ops" and is found as "ops": the lookup by name ignores case.
  EXPECT_EQ(Json({"group", "get", "ops"})["description"].String(), "On call");
  EXPECT_THAT(Column({"group", "ls"}),
              UnorderedElementsAre("Owners", "Administrators", "Recovery", "Team Members", "Ops"));

  Ok({"group", "edit", "Ops", "--name", "SRE", "--description", "", "--add-permissions", "ProvisionPeople"});
  // The ID is piped here as plain text with a newline, not as a JSON object. It also still finds
  // the group after the rename.
  const json::Value edited = Json({"group", "get", "-"}, id + "\n");
  EXPECT_EQ(edited["name"].String(), "SRE");
  // An empty description given to the edit clears the field, and it reads back as null, not as an
  // empty string.
  EXPECT_TRUE(edited["description"].IsNull());
  EXPECT_EQ(edited["permissions"], json::Value(json::Array{"PROVISION_PEOPLE"}));

  EXPECT_TRUE(Failed(Qx({"group", "rm", "Administrators"}), "You can only delete user-created groups."));
  Ok({"group", "delete", "SRE"});
  EXPECT_TRUE(Failed(Qx({"group", "get", "SRE"}), "isn't a group in this account"));
}

TEST_F(People, MembershipsAndRoles) {
  AddIdle("Bob Reed");
  AddIdle("Pat Soon", "P");
  Ok({"group", "create", "Ops"});
  const auto change = [&](std::string verb, std::string user, std::string group = "Ops") {
    return Qx({"group", "user", verb, "--user", user, "--group", group});
  };

  // A new member joins as a member whatever the role asked; the role is for those already in.
  const Args manager = {"group", "user", "grant", "--group", "Ops", "--user", "Bob Reed", "--role", "Manager"};
  // The same command runs twice in this test. The first run only adds the user and sends no
  // request for the role; the second finds the user already in the group and sets it.
  Ok(manager);
  EXPECT_EQ(RoleOf("Bob Reed"), "MEMBER");
  EXPECT_THAT(HTTP().Requests("PATCH /api/v1/group/*/person/*/role/*"), IsEmpty());
  EXPECT_THAT(Column({"group", "list", "--user", "Bob Reed"}), ElementsAre("Ops"));
  Ok(manager);
  EXPECT_EQ(RoleOf("Bob Reed"), "MANAGER");
  // Granting again without a role succeeds for someone already in, and the listing that follows
  // still has its one MANAGER, so the role isn't reset to a default.
  EXPECT_EQ(change("grant", "Bob Reed").Code, 0);
  EXPECT_THAT(Column({"user", "list", "--group", "Ops"}, "role"), UnorderedElementsAre("MANAGER", "MEMBER"));
  EXPECT_EQ(change("revoke", "Bob Reed").Code, 0);
  EXPECT_EQ(RoleOf("Bob Reed"), "");

  // State "P" is a user still waiting to be confirmed, who can't join a group yet.
  EXPECT_TRUE(Failed(change("grant", "Pat Soon"), R"(Couldn't add Pat Soon to the "Ops" group. Make sure)"));
  EXPECT_TRUE(Failed(change("grant", "Bob Reed", "Nobody"), R"(group "Nobody" does not exist in this account.)"));
  EXPECT_TRUE(
      Failed(change("revoke", "Ada Quill", "Team Members"), R"(cannot remove members from the "Team Members")"));
}

TEST_F(People, GetListAndEdit) {
  const sandbox::Member bob = AddIdle("Bob Reed");
  EXPECT_THAT(Column({"user", "ls"}), UnorderedElementsAre("Ada Quill", "Bob Reed"));
  EXPECT_THAT(Column({"user", "ls", "--vault", "Production"}), Not(testing::Contains("Bob Reed")));
  EXPECT_EQ(Json({"user", "get", "--me"})["email"].String(), Box().Owner.Email);
  // The JSON listing of the vault's users is piped straight into the next command, which takes the
  // ID from it. The -j of jq leaves out the final newline, so the output can be compared exactly
  // with the modulus of the owner's key.
  EXPECT_EQ(Sh("qx user list --vault Employee --format json | qx user get - --public-key | jq -rj .n").Out,
            Box().Owner.Keyset.EncryptionKeyPair.PubKey().JWK().N);
  EXPECT_EQ(Ok({"user", "get", "Ada Quill", "--fingerprint"}),
            Box().Owner.Keyset.EncryptionKeyPair.Fingerprint().Legible + "\n");

  EXPECT_EQ(Ok({"user", "edit", bob.Email, "--name", "Rob Reed", "--farwend-mode", "on"}), "");
  EXPECT_EQ(Json({"user", "get", bob.UUID})["name"].String(), "Rob Reed");
  EXPECT_TRUE(Box().Service.Lock()->Users.at(bob.UUID).FarwendMode);

  // The expiry is set on the service before switching to the service account, so that "--me" then
  // describes that account and shows the date as midnight UTC.
  Box().Service.Lock()->Users.at(Box().Robot.UUID).ServiceAccount->ExpiresAt = time::Time::FromCivil({2099, 1, 2});
  UseServiceAccount();
  EXPECT_EQ(Json({"user", "get", "--me"})["expires_at"].String(), "2099-01-02T00:00:00Z");
}

TEST_F(People, SuspendReactivateRecoverAndDelete) {
  const std::string bob = AddIdle("Bob Reed").UUID;
  const std::string cy = AddIdle("Cy Lane").UUID;
  // 90500ms is 90.5 seconds: a duration that isn't a whole number of seconds is accepted.
  Ok({"user", "suspend", "Bob Reed", "--deauthorize-devices-after", "90500ms"});
  EXPECT_EQ(StateOf(bob), "S");
  EXPECT_TRUE(Failed(Qx({"user", "suspend", "Bob Reed"}), "Can't suspend Bob Reed"));
  // One of the two users is suspended, which refuses the whole command. The other comes first on
  // the command line and still stays active, so nothing is begun before every user has been
  // checked.
  EXPECT_TRUE(Failed(Qx({"user", "recovery", "begin", cy, "Bob Reed"}), "cannot start recovery for user Bob Reed"));
  EXPECT_EQ(StateOf(cy), "A");

  // Reactivating someone who is already active succeeds, unlike a second suspension, which is
  // refused above.
  for (int twice = 0; twice < 2; ++twice) Ok({"user", "reactivate", bob});
  Ok({"user", "recovery", "begin", cy, bob});
  // Both users are now in state "1", so the joined string is "11". That state is neither active
  // nor suspended, which is why the reactivation below is refused.
  EXPECT_EQ(StateOf(bob) + StateOf(cy), "11");
  EXPECT_TRUE(
      Failed(Qx({"user", "reactivate", "Cy Lane"}), R"(Can't reactivate "Cy Lane" because it's not suspended.)"));

  Ok({"user", "rm", bob});
  EXPECT_TRUE(Failed(Qx({"user", "get", bob}), "isn't a user in this account"));
  // The state is set directly on the service, because no command in this test brings a user to it.
  // Both deletion and confirmation have to refuse it.
  Box().Service.Lock()->Users.at(cy).Record.State = "2";
  EXPECT_TRUE(Failed(Qx({"user", "delete", cy}), "@example.org\" in its current state"));
  EXPECT_TRUE(Failed(Qx({"user", "confirm", cy}), "You'll need to complete this user's recovery on torvane.example."));
}

TEST_F(People, AProvisionedUserIsConfirmedAndSignsIn) {
  const Args provision = {"user", "provision", "--name", "Noor Hale", "--email", "noor@example.org"};
  // The same command succeeds further down, once the provision managers are added. Until then it
  // fails and points to the settings page.
  EXPECT_TRUE(Failed(Qx(provision), "instructions:\n" + Box().Service.URL() + "/settings/provisioning/cli"));
  Box().Seed.AddProvisionManagers(Box().Owner);
  Box().Seed.AddLogin(Box().Shared, "Wifi", "guest", "wifi-s3cret");

  // As the service answers an address that is not one.
  const Outcome refused = Qx({"user", "provision", "--name", "Noor Hale", "--email", "not-an-email"});
  EXPECT_TRUE(Failed(refused, "\"not-an-email\" is not an email address")) << refused;
  EXPECT_EQ(refused.Out, "");

  const std::string id = Json(provision)["id"].String();
  // The invitation hasn't been accepted yet. Accepting it yields the member with which the test
  // confirms and later signs in.
  EXPECT_TRUE(Failed(Qx({"user", "confirm", id}), "this user cannot be confirmed"));
  const sandbox::Member noor = Box().Seed.AcceptInvitation(id);
  Ok({"user", "confirm", "noor@example.org"});
  EXPECT_TRUE(Failed(Qx({"user", "confirm", id}), "This user is already confirmed"));

  SignIn(noor);
  EXPECT_THAT(Column({"vault", "list"}), UnorderedElementsAre("Employee", "Shared"));
  // Listing the vault isn't enough: reading the password shows that the confirmed user can also
  // open what Shared holds.
  EXPECT_EQ(Ok({"read", "-n", "qx://Shared/Wifi/password"}), "wifi-s3cret");
}

// A proxy that gives the reply to an earlier provision again: the user is not said to be made.
TEST_F(People, AProvisionIsDoneOnlyWhenItsReplyIsTheUserMade) {
  Box().Seed.AddProvisionManagers(Box().Owner);
  Ok({"user", "provision", "--name", "Noor Hale", "--email", "noor@example.org"});
  // A replay needs an earlier reply of the same route, so the provision above has to come first.
  HTTP().Inject({.Route = "POST /api/v1/provision/user", .Does = sandbox::Fault::kReplay});
  const Outcome outcome = Qx({"user", "provision", "--name", "Ray Holt", "--email", "ray@example.org"});
  EXPECT_TRUE(Failed(outcome, R"(the service answered the creation of the user whose email is "ray@example.org" )"
                              R"(with a user whose email is "noor@example.org" (the request may have taken effect))"));
  EXPECT_EQ(outcome.Out, "");
  // Provisioning is a POST followed by a PUT that starts it. A mismatched reply to the POST must
  // stop the command before the PUT, which would otherwise start the wrong user.
  EXPECT_TRUE(HTTP().Requests("PUT /api/v1/provision/user/*/start").size() == 1) << "only Noor's provision starts";
}

// A proxy that gives the listing of one address for another's: nobody is found, and nothing is granted to the person
// whom the earlier listing named.
TEST_F(People, APersonFoundByAddressIsTheOneWithIt) {
  const sandbox::Member bob = AddIdle("Bob Reed");
  const sandbox::Member cy = AddIdle("Cy Lane");
  // This lookup succeeds and also leaves the listing that the fault below replays. The fault
  // repeats without end because two commands have to meet it.
  EXPECT_EQ(Json({"user", "get", bob.Email})["id"].String(), bob.UUID);
  HTTP().Inject({.Route = "GET /api/v2/users", .Does = sandbox::Fault::kReplay, .Times = sandbox::Fault::kAlways});
  const std::string named = fmt::format(R"(the service answered the request for users whose email is "{}" with a )"
                                        R"(user whose email is "{}")",
                                        cy.Email, bob.Email);
  for (const Args& args : {Args{"user", "get", cy.Email}, Args{"vault", "user", "grant", "--vault", "Shared", "--user",
                                                               cy.Email, "--permissions", "allow_viewing"}}) {
    const Outcome outcome = Qx(args);
    EXPECT_TRUE(Failed(outcome, named)) << outcome;
    EXPECT_EQ(outcome.Out, "");
  }
  // The grant has to fail before any change of access is sent, not merely report an error
  // afterwards.
  EXPECT_THAT(HTTP().Requests("PATCH /api/v2/vault/*/vaultaccess"), IsEmpty());
}

TEST_F(People, ConfirmOneOrAll) {
  Box().Seed.AddProvisionManagers(Box().Owner);
  // This user gets no shared keyset, unlike the two idle ones, because the test signs in as them
  // at the end.
  const sandbox::Member pat = Box().Seed.AddUserInState("Pat Soon", "pat@example.org", "P");
  const std::string first = AddIdle("Bob Reed", "P").UUID;
  const std::string last = AddIdle("Cy Lane", "P").UUID;
  Ok({"user", "confirm", first});
  EXPECT_EQ(StateOf(first) + StateOf(last), "AP");

  const Outcome all = Qx({"user", "confirm", "--all"});
  // The total is 2 and not 3, since one of the three pending users was confirmed on its own above.
  // The whole of the error output is compared, including the escape that clears the line.
  EXPECT_EQ(all.Err, "\x1b[KConfirmed users 2 of 2 (0 remaining) (estimated time remaining: 0s)\r\n");
  EXPECT_EQ(StateOf(last), "A");
  // With nobody left to confirm, only a newline is written.
  EXPECT_EQ(Qx({"user", "confirm", "--all"}).Err, "\n");
  SignIn(pat);
  EXPECT_THAT(Column({"vault", "list"}), testing::Contains("Shared"));
}

// Inherits the sign-in of People and adds a SCIM bridge. Nothing is configured at the start, so a
// test can also try the commands without a bridge set up.
class Bridge : public People {
 protected:
  Outcome Configure(std::string token, std::string url) {
    return Qx({"provisioning", "configure", "--token", token, "--url", url});
  }

  // Keeps the bridge's URL and token in a vault item and configures only the references to them.
  // The URL is stored with a trailing slash, which the commands have to cope with when they build
  // paths.
  void ConfigureBridge() {
    Box().Seed.AddLogin(Box().Production, "SCIM", bridge_.URL() + "/", sandbox::SCIMBridge::kToken);
    EXPECT_EQ(Configure("qx://Production/SCIM/password", "qx://Production/SCIM/username").Out,
              "Provisioning configured for account ada@acme.example\nToken reference: qx://Production/SCIM/password\n"
              "URL reference: qx://Production/SCIM/username\n");
  }

  const Args provision_ = {"user",    "provision",        "--name",     "Noor Hale",
                           "--email", "noor@example.org", "--language", "de"};
  // Built in the fixture's constructor, after the QxTest base and before SetUp, so the box has to
  // be usable by then.
  sandbox::SCIMBridge bridge_{Box().Service, Box().Certificate};
};

TEST_F(Bridge, ManagesItsUsers) {
  ConfigureBridge();
  const json::Value noor = Json(provision_);
  const std::string id = noor["id"].String();
  // Compares the whole object, so a further key in the output, such as the language, would fail
  // the test. The language is checked on the service instead.
  EXPECT_EQ(noor, json::Value(json::Object{{"id", id}, {"name", "Noor Hale"}, {"email", "noor@example.org"}}));
  EXPECT_EQ(Box().Service.Lock()->Users.at(id).Record.Language, "de");
  EXPECT_EQ(bridge_.HTTP().Requests().at(0).Header.Get("User-Agent"), "Torvane-CLI/2.45.0-beta.02");
  EXPECT_TRUE(Failed(Qx(provision_), "create user failed with status 409: User exists"));

  // The bridge has made no keys for this user yet.
  EXPECT_TRUE(
      Failed(Qx({"group", "user", "grant", "--group", "Owners", "--user", id}), "Couldn't get user's public key: "));
  EXPECT_TRUE(Failed(Qx({"user", "get", id, "--fingerprint"}), "has no public key"));

  EXPECT_THAT(Qx({"user", "suspend", id, "--deauthorize-devices-after", "0s"}).Err, HasSubstr("is ignored when"));
  EXPECT_TRUE(Failed(Qx({"user", "suspend", id}), "User noor@example.org has already been suspended"));
  Ok({"user", "reactivate", id});
  // Reactivation brings this user to "N", not to the "A" of a confirmed one.
  EXPECT_EQ(StateOf(id), "N");

  // This fault is on the service, not on the bridge. Deletion goes through both: the bridge's part
  // leaves the user in state "B", and the service's DELETE, refused here with 403, is what
  // finishes it. Running the command again must pick up from that halfway state.
  HTTP().Inject({.Route = "DELETE /api/v3/people", .Reply = {.Status = 403}});
  EXPECT_TRUE(Failed(Qx({"user", "delete", id}), "rerun 'qx user delete' to finish"));
  EXPECT_EQ(StateOf(id), "B");
  const Outcome deleted = Qx({"user", "delete", id, "--debug"});
  EXPECT_TRUE(Failed(Qx({"user", "get", id}), "isn't a user in this account")) << deleted;
  // Looks for the bridge's token in the files that the commands left behind. grep exits with 1
  // when nothing matches, which "|| true" turns into success.
  EXPECT_EQ(Sh("grep -r scim-s3cret . || true").Out, "");
}

TEST_F(Bridge, Failures) {
  const Args suspend = {"user", "suspend", AddIdle("Bob Reed", "N").UUID, "--debug"};
  EXPECT_TRUE(Failed(Qx(suspend), "no provisioning token is configured"));
  // Configuring accepts a reference to an item that doesn't exist, since references are resolved
  // only when a command uses them. A plain address is shown as "URL", not as "URL reference".
  EXPECT_THAT(Configure("qx://Production/Missing/password", bridge_.URL()).Out, HasSubstr("\nURL: https://"));
  EXPECT_TRUE(Failed(Qx(suspend), "failed to resolve provisioning bearer token: "));
  // This reference resolves, but to a password that isn't the bridge's token, so the refusal comes
  // from the bridge. The password must not show even in the debug output.
  Configure("qx://Production/Database/password", bridge_.URL());
  const Outcome refused = Qx(suspend);
  EXPECT_TRUE(Failed(refused, "suspend user failed with status 401: Invalid token"));
  EXPECT_THAT(refused.Err, Not(HasSubstr("db-s3cret")));

  ConfigureBridge();
  // 204 is a success in HTTP, yet it counts as a failure here: the command doesn't take just any
  // 2xx status as proof of the change.
  bridge_.HTTP().Inject({.Reply = {.Status = 204}});
  EXPECT_TRUE(Failed(Qx(suspend), "suspend user failed with status 204\n"));
  // Followed, this would become a GET, whose success says nothing of the change.
  bridge_.HTTP().Inject({.Reply = {.Status = 301, .Header = {{"Location", "/v2/Users"}}}});
  EXPECT_TRUE(Failed(Qx(suspend), "suspend user failed with status 301\n"));
  bridge_.HTTP().Inject({.Does = sandbox::Fault::kHangUp});
  EXPECT_TRUE(Failed(Qx(suspend), "suspend user request failed: request failed: "));
  bridge_.HTTP().Inject({.Reply = {.Status = 201, .Body = "<html>"}});
  EXPECT_TRUE(Failed(Qx(provision_), "failed to parse response: "));

  // What the bridge says stays on one line of ours, and a short one.
  const std::string detail = "Refused\r\n[ERROR] forged line\x1b[2J" + std::string(5 << 20, 'x');
  // The detail is over 5 MiB long (5 << 20 is 5,242,880 characters). In the message the carriage
  // return and newline each become a space, the escape character is dropped and leaves "[2J", and
  // the rest is cut off with "...".
  bridge_.HTTP().Inject({.Reply = {.Status = 409, .Body = json::Encode(json::Object{{"detail", detail}})}});
  const Outcome long_ = Qx(provision_);
  EXPECT_TRUE(Failed(long_, "create user failed with status 409: Refused  [ERROR] forged line[2Jxxx"));
  EXPECT_THAT(long_.Err, AllOf(Not(HasSubstr("\n[ERROR]")), HasSubstr("xxx...")));
  EXPECT_LT(long_.Err.size(), 2000);
  const json::Value forged =
      json::Object{{"id", "N\nID: forged"}, {"userName", "NOOR@example.org"}, {"displayName", "Eve\tHale"}};
  // The bridge returns the address in other letter case, and the reply is still accepted as the
  // user asked for. The newline and the tab in the other fields are printed as spaces, so they
  // can't start a line of their own.
  bridge_.HTTP().Inject({.Reply = {.Status = 201, .Body = json::Encode(forged)}});
  EXPECT_THAT(Ok(provision_), AllOf(HasSubstr("N ID: forged"), Not(HasSubstr("\nID: forged")), HasSubstr("Eve Hale")));
  // Nor is another creation's reply taken for this one's.
  Ok({"user", "provision", "--name", "Ray Holt", "--email", "ray@example.org"});
  bridge_.HTTP().Inject({.Route = "POST /scim/v2/Users", .Does = sandbox::Fault::kReplay});
  const Outcome replayed = Qx({"user", "provision", "--name", "Ida Park", "--email", "ida@example.org"});
  EXPECT_TRUE(Failed(replayed, R"(the SCIM bridge answered the creation of the user whose userName is )"
                               R"("ida@example.org" with a user whose userName is "ray@example.org" (the request )"
                               R"(may have taken effect))"));
  EXPECT_EQ(replayed.Out, "");

  // A change is never carried to a server that it was not meant for.
  sandbox::SCIMBridge elsewhere{Box().Service, Box().Certificate};
  // Unlike a 301, a 307 keeps the method and the body, so following it would send the creation
  // itself to the other server. The last check makes sure that no request of any kind arrived
  // there.
  bridge_.HTTP().Inject({.Reply = {.Status = 307, .Header = {{"Location", elsewhere.URL() + "/Users"}}}});
  EXPECT_TRUE(Failed(Qx(provision_), "refusing to follow a redirect of a POST request to another server, https://"));
  EXPECT_THAT(elsewhere.HTTP().Requests(), IsEmpty());
}

TEST_F(Administration, GoogleSync) {
  sandbox::ProvisioningService service("sync-s3cret", Box().Certificate);
  // Points the command at the sandbox's provisioning service, which was built with the same secret
  // that the credential seeded below carries.
  Env["QX_PROVISIONING_SERVICE_URL"] = service.URL();
  const std::string id = sandbox::NewID();
  const Args sync = {"provisioning", "google", "sync", "--integration", id, "--debug"};
  UseServiceAccount("qxs_broken");
  EXPECT_NE(Qx(sync).Code, 0);
  UseServiceAccount();

  const std::pair<int, const char*> refusals[] = {{404, "No Google Workspace Hosted Provisioning credential is"},
                                                  {403, "This service account doesn't have sync access"},
                                                  {646, "Hosted Provisioning is not enabled for this account."}};
  for (const auto& [status, message] : refusals) {
    // The fault applies to a single request, so each round injects its own. No credential is
    // seeded yet: these refusals come from the access check.
    HTTP().Inject({.Route = "GET /api/v1/hp/credential/access", .Reply = {.Status = status, .Body = "{}"}});
    EXPECT_TRUE(Failed(Qx(sync), message));
  }

  const json::Object secret = {{"apiSecret", "sync-s3cret"}, {"createdAt", 1}};
  Box().Seed.AddGoogleCredential(id, Box().Robot, json::Object{{"apiSecrets", json::Array{secret}}});
  // Only the first sync meets the 503. The second reaches the service, so exactly one start is
  // counted at the end.
  service.HTTP().Inject({.Reply = {.Status = 503}});
  EXPECT_TRUE(Failed(Qx(sync), "the Provisioning Service is busy"));
  const Outcome started = Qx(sync);
  EXPECT_EQ(started.Out, "Sync started for integration " + id + "\n") << started;
  EXPECT_THAT(started.Err, Not(HasSubstr("sync-s3cret")));
  EXPECT_EQ(service.SyncsStarted(), 1);
}

}  // namespace
}  // namespace qx::e2e
