/*
 * Runs qx against a sandbox service to test the tokens and accounts it creates for service
 * accounts, event streaming and connect servers. Each test starts signed in as the owner, runs
 * commands as child processes, then compares their output with what the service has stored. The
 * identity of a command comes from Env: UseServiceAccount puts a token there, and SignIn takes it
 * out again, so the order of these calls decides who runs what. Refusals are checked by exit code
 * and message, and often by an unchanged user count as well.
 */
#include <thread>

#include "base/encoding/encoding.h"
#include "base/os/file.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "e2e/harness.h"
#include "security/jwt/unverified.h"

namespace qx::e2e {
namespace {

constexpr char kPassword[] = "qx://Production/Database/password";

// Tokens are printed with a newline at the end, which must go before they are put into a variable
// or the middle of a shell command.
std::string line(std::string_view output) { return std::string(text::TrimSuffix(output, "\n")); }

class Integrations : public QxTest {
 protected:
  // Signing in needs Box(), so this also starts the sandbox. A test calls SignIn again to become
  // the owner after UseServiceAccount.
  Integrations() { SignIn(); }

  // The service account of that name, as the service has it.
  sandbox::User Stored(std::string_view name) {
    // The init-statement keeps the lock handle alive for the whole loop. The user is returned by
    // value, so the caller holds a snapshot: a command run later does not show in it, and the test
    // has to call Stored again. The name must match exactly, case included.
    for (const auto state = Box().Service.Lock(); const auto& [id, user] : state->Users) {
      if (user.Record.FullName() == name) return user;
    }
    // Throwing ends the test here, so a wrong name cannot pass for an account without rights.
    throw std::runtime_error("no such account");
  }

  // People count here as well as service accounts, so tests compare the number before and after
  // rather than expect a fixed one.
  size_t UserCount() { return Box().Service.Lock()->Users.size(); }

  std::map<std::string, uint64_t> RightsOf(std::string_view name) {
    // Stored locks the service for itself, so it is called before the lock below is taken, not
    // under it.
    const std::string uuid = Stored(name).Record.UUID;
    std::map<std::string, uint64_t> rights;
    for (const auto& entry : Box().Service.Lock()->EntriesOf(uuid)) rights[entry.VaultUUID] = entry.ACL;
    return rights;
  }

  // Fails unless the token is signed with the key that the service has for that account.
  json::Value Verify(std::string_view name, std::string_view token, std::string_view credentialsFile = "") {
    // The key is JSON, whose quotes and braces the shell would otherwise interpret, so it is
    // quoted. The file name is not: when it is empty, the script gets no third argument rather
    // than an empty one.
    return MUST(json::Parse(
        Shell(fmt::format("/usr/bin/python3 {} {} {} {}", SourcePath("tests/data/open_zivizer.py"),
                          text::ShellQuote(json::Encode(Stored(name).Keyset.SPubKey)), token, credentialsFile))));
  }

  void ExpectFailures(std::initializer_list<std::pair<const char*, const char*>> cases) {
    // Each script must exit above 0 and print its message on standard error. An expectation that
    // fails does not stop the loop, so the remaining scripts still run, and the script's text
    // tells which one failed.
    for (const auto& [script, message] : cases) EXPECT_TRUE(Failed(Sh(script), message)) << script;
  }

  // Commands run in Home, so this is where a server's credentials land. Home belongs to the base
  // class and is already set when this initializer runs.
  const std::string CredentialsFile = Home + "/torvane-credentials.json";
};

TEST_F(Integrations, AServiceAccountsTokenReadsOnlyItsVaults) {
  const auto staging = Box().Seed.AddVault("Staging", Box().Owner);
  const auto other = Box().Seed.AddVault("Other", Box().Owner);
  // This vault has an item but is not given to the account. The token is later asked for it by
  // UUID, so the refusal does not hang on finding a name.
  Box().Seed.AddLogin(other, "Login", "u", "p");
  // The first vault names no permissions and gets 0x20 below. The second lists three, in mixed
  // case and with spaces round a comma, and gets 0x1003E0, which includes 0x20. With --raw the
  // output is the bare token, even next to --format=json.
  const std::string token = line(Ok({"sa", "create", "CI", "--vault", "production", "--vault",
                                     "Staging:READ_ITEMS , write_items,share_items", "--raw", "--format=json"}));
  EXPECT_THAT(RightsOf("CI"),
              UnorderedElementsAre(std::pair(Box().Production.UUID, 0x20), std::pair(staging.UUID, 0x1003E0)));
  EXPECT_EQ(Stored("CI").ServiceAccount->ExpiresAt, std::nullopt);
  EXPECT_EQ(Stored("CI").Record.CombinedPermissions, 0);
  // A master key made with fewer iterations is cheaper to guess from a stolen keyset.
  EXPECT_EQ(Stored("CI").Keyset.EncSymKey->P2C, 100'000);

  // The owner's session variables stay in Env, so the vault list below also shows that the token
  // takes precedence over them.
  UseServiceAccount(token);
  EXPECT_EQ(Ok({"read", kPassword}), "db-s3cret\n");
  EXPECT_EQ(Sh("qx vault list --format json | jq -r '.[].name' | sort").Out, "Production\nStaging\n");
  EXPECT_GT(Qx({"read", "qx://" + other.UUID + "/Login/password"}).Code, 0);
  // The commands above have already made requests with this token, so the count must be above zero
  // by now.
  EXPECT_GT(Json({"sa", "ratelimit"})[1]["used"].Int(), 0);
  ExpectFailures({{"qx sa ratelimit CI", "you cannnot provide <uuid/name> argument"},
                  {"qx sa create X --vault Staging", "failed to create service account: authenticated as a service"}});

  // This removes the token from Env. The owner has to say which account is meant, and "ci" finds
  // "CI".
  SignIn();
  EXPECT_THAT(text::Fields(Ok({"service-account", "ratelimits", "ci"})),
              ::testing::IsSupersetOf({"REMAINING", "read_write"}));
}

TEST_F(Integrations, AServiceAccountMayExpireAndCreateVaults) {
  // No --vault is given: the right to create vaults is enough for an account to be made, while the
  // same command without either is refused in RefusalsCreateNothing.
  const json::Value created = Json({"sa", "create", "Maker", "--can-create-vaults", "--expires-in", "90d"});
  EXPECT_EQ(created["uuid"].String(), Stored("Maker").Record.UUID);
  // 90 days are 2160 hours, the longest lifetime accepted. The minute of tolerance covers the time
  // between the creation and this check.
  EXPECT_LT(std::chrono::abs(*Stored("Maker").ServiceAccount->ExpiresAt - (time::Time::Now() + 2160h)), 1min);

  const std::string shown = Ok({"sa", "create", "Shown", "--vault", "Production"});
  EXPECT_THAT(shown, StartsWith("Service account created successfully!\nService account UUID: " +
                                Stored("Shown").Record.UUID + "\nService account token: \nqxs_"));
  // The last line printed is meant for a shell, so it runs ahead of the read in the same bash. The
  // output must be the password alone, so that line may print nothing.
  EXPECT_EQ(Sh(text::Lines(shown).back() + "; qx read " + kPassword).Out, "db-s3cret\n");

  UseServiceAccount(created["token"].String());
  Ok({"vault", "create", "Own"});
}

// A job that holds a token has no sign-in to run, so a refusal of the token says what it may mean.
TEST_F(Integrations, AnExpiredOrRevokedTokenIsSaidToBeRefused) {
  constexpr std::string_view kRefused =
      "The Torvane service refused the service account token. It may have expired or been revoked.";
  // Three seconds leave time to create the account, and the loop further down waits out whatever
  // remains of them. This token is not used until it has expired.
  const std::string brief = line(Ok({"sa", "create", "Brief", "--vault", "Production", "--expires-in", "3s", "--raw"}));
  const std::string revoked = line(Ok({"sa", "create", "Revoked", "--vault", "Production", "--raw"}));
  const std::string revokedUUID = Stored("Revoked").Record.UUID;

  UseServiceAccount(revoked);
  EXPECT_EQ(Ok({"read", kPassword}), "db-s3cret\n");  // its session is saved, and refused once it is revoked
  SignIn();
  Ok({"user", "delete", revokedUUID});

  while (time::Time::Now() <= *Stored("Brief").ServiceAccount->ExpiresAt) std::this_thread::sleep_for(100ms);
  // The message is the same for these commands but the exit code is not: read ends with 1, the
  // others with 7.
  const std::pair<Args, int> commands[] = {
      {{"vault", "list"}, 7}, {{"whoami"}, 7}, {{"item", "list"}, 7}, {{"read", kPassword}, 1}};
  // The tokens come to their refusal in different ways: the expired one has no saved session,
  // while the revoked one has the session saved by the read above. That makes four commands for
  // the first and three for the second.
  for (const std::string& token : {brief, revoked}) {
    UseServiceAccount(token);
    for (const auto& [args, code] : commands) {
      if (token == revoked && args[0] == "whoami") continue;  // it shows the saved session and asks no one
      const Outcome outcome = Qx(args);
      EXPECT_TRUE(Failed(outcome, kRefused)) << args[0];
      EXPECT_EQ(outcome.Code, code) << outcome;
      EXPECT_THAT(outcome.Err, Not(HasSubstr("signin"))) << outcome;
    }
  }
}

TEST_F(Integrations, RefusalsCreateNothing) {
  const size_t before = UserCount();
  // Several cases sit just past a rule: 2160h1s is one second over the limit, "a:b:c" has one
  // colon too many, and "Production:" has an empty permission list, which is refused rather than
  // taken as the default.
  ExpectFailures({
      {"qx sa create X", "please specify a vault with '--vault' flag"},
      {"qx sa create X --vault Production --expires-in 2160h1s", "less than 2160 hours (90 days)\nUsage:"},
      {"qx sa create X --vault Production --expires-in=-1s", "duration cannot be negative"},
      {"qx sa create X --vault a:b:c", "syntax provided 'a:b:c': too many ':'"},
      {"qx sa create X --vault Production:write_items", "write_items are dependent on the permission(s) read_items"},
      {"qx sa create X --vault Production:manage_vault", "manage_vault is not valid for service accounts"},
      {"qx sa create X --vault Production:", "invalid permission"},
      {"qx sa create X --vault Production --vault Employee", "to a Private/Personal vault is not supported."},
      {"qx sa create X --vault Shared", "to the Team/Shared vault is not supported."},
      {"qx sa ratelimit", "you must specify the service account"},
      {"qx events-api create X --expires-in=-1h", "must pass a non-negative duration"},
      {"qx connect server create ' '", "Nothing to do. <name> is blank."},
      {"qx connect server create X --vaults Production,Employee", "to a Personal, Private, or Employee vault"},
      {"qx connect server create X --vaults Nowhere", "unable to find vault with ID 'Nowhere'"},
      {"qx connect group grant --group Owners", "you must use either the '--server' or the '--all-servers' flag"},
      {"qx connect group revoke --group Owners --server X --all-servers", "flags together"},
  });
  // One comparison covers all the cases above: an account left behind by any of them would raise
  // the count.
  EXPECT_EQ(UserCount(), before);
  EXPECT_FALSE(os::Exists(CredentialsFile));
}

TEST_F(Integrations, AnEventsTokenNamesItsDomainAndFeatures) {
  // The flags are taken by value because the command's own words are inserted in front of them.
  const auto create = [&](const std::string& name, Args flags) {
    flags.insert(flags.begin(), {"events-api", "create", name});
    const std::string output = Ok(flags);
    EXPECT_THAT(output, ::testing::MatchesRegex("Bearer [^ \n]+\n"));
    // "Bearer " is 7 characters long, so substr(7) leaves the token and its newline, and line
    // drops the newline.
    return Verify(name, line(output.substr(7)))["claims"];
  };
  const json::Value all = create("All", {});
  EXPECT_EQ(all["aud"].String(), "events.torvane.localhost:8443");
  EXPECT_EQ(json::Encode(all["torvane.example/fts"]), R"(["signinattempts","itemusages","auditevents"])");
  EXPECT_EQ(all["sub"].String(), Stored("All").Record.UUID);
  EXPECT_TRUE(all["exp"].IsNull());

  // A feature name that is not among the three defaults is carried into the token as given. The
  // lifetime is measured between two claims of the same token, 3600 seconds for 1h, so the test's
  // own clock plays no part.
  const json::Value some = create("Some", {"--features", "auditevents,other", "--expires-in", "1h"});
  EXPECT_EQ(json::Encode(some["torvane.example/fts"]), R"(["auditevents","other"])");
  EXPECT_EQ(some["exp"].Int() - some["iat"].Int(), 3600);
  // One stored entry for each of the two creations above.
  EXPECT_THAT(Box().Service.Lock()->Objects.at("serviceaccount.streaming").Data, SizeIs(2));
}

// A proxy that gives the replies of an earlier creation again: no account is said to be made, and no token printed.
TEST_F(Integrations, ACreationIsDoneOnlyWhenItsReplyIsTheAccountMade) {
  using sandbox::Fault;
  constexpr char kAccount[] = "POST /api/v3/serviceaccounts";
  // A replay needs an earlier reply to repeat, so one account is really created first. Its UUID is
  // what the replayed replies will carry.
  Ok({"events-api", "create", "Audit"});
  const std::string made = Stored("Audit").Record.UUID;
  const size_t before = UserCount();
  // The first round replays both replies and the second only the account's, and the refusal must
  // be the same.
  const std::vector<std::vector<std::string>> replayed = {{kAccount, "POST /api/v1/objects/serviceaccount.streaming"},
                                                          {kAccount}};
  for (const auto& routes : replayed) {
    for (const std::string& route : routes) HTTP().Inject({.Route = route, .Does = Fault::kReplay});
    const Outcome outcome = Qx({"events-api", "create", "Replayed"});
    // The UUID that the program asked for is unknown to the test, so the message is checked in two
    // pieces, before and after it. The second piece must name the earlier account.
    EXPECT_TRUE(Failed(outcome, "the service answered the request for user \"")) << routes.size();
    EXPECT_TRUE(Failed(outcome, "with user \"" + made + "\" (the request may have taken effect)"));
    EXPECT_THAT(outcome.Err, Not(HasSubstr("Only partly done")));
    EXPECT_EQ(outcome.Out, "");
    // A fault whose route was not reached would stay in place and upset the next round.
    HTTP().ClearFaults();
  }
  for (const char* script : {"qx sa create CI --vault Production", "qx connect server create Edge -f"}) {
    HTTP().Inject({.Route = kAccount, .Does = Fault::kReplay});
    const Outcome outcome = Sh(script);
    EXPECT_TRUE(Failed(outcome, "(the request may have taken effect)")) << script;
    EXPECT_EQ(outcome.Out, "") << script;
    HTTP().ClearFaults();
  }
  EXPECT_EQ(UserCount(), before);
  EXPECT_FALSE(os::Exists(CredentialsFile));

  // With the preflight given again too, the ID is the earlier account's; its Secret Key is not this request's.
  const struct {
    // A format string chosen at run time, hence fmt::runtime below. It is filled with "First" for
    // the real creation and "Second" for the replayed one.
    const char* Command;
    std::vector<std::string> Routes;
  } whole[] = {
      {"qx events-api create {}",
       {"GET /api/v1/serviceaccounts/preflight/D", kAccount, "POST /api/v1/objects/serviceaccount.streaming"}},
      {"qx sa create {} --vault Production", {"GET /api/v1/serviceaccounts/preflight/M", kAccount}},
  };
  for (const auto& [command, routes] : whole) {
    // This must succeed, or there would be no replies of the same kind to replay. The count is
    // taken after it, so only an account made by "Second" could change it.
    ASSERT_EQ(Sh(fmt::format(fmt::runtime(command), "First")).Code, 0) << command;
    const size_t made = UserCount();
    for (const std::string& route : routes) HTTP().Inject({.Route = route, .Does = Fault::kReplay});
    const Outcome outcome = Sh(fmt::format(fmt::runtime(command), "Second"));
    EXPECT_TRUE(Failed(outcome, "the service answered the creation of the user whose accountKeyUuid is ")) << command;
    EXPECT_TRUE(Failed(outcome, "(the request may have taken effect)")) << command;
    EXPECT_EQ(outcome.Out, "") << command;
    HTTP().ClearFaults();
    EXPECT_EQ(UserCount(), made) << command;
  }
}

TEST_F(Integrations, AZivizerTokenOpensTheCredentialsFileAndCarriesTheRightsAskedFor) {
  // A comma also separates a vault from its rights, so this name checks that "Odd,one" is taken
  // whole when a token is created. The server's --vaults splits at commas, so there the vault is
  // given by UUID.
  const auto odd = Box().Seed.AddVault("Odd,one", Box().Owner);
  const auto logs = Box().Seed.AddVault("Logs", Box().Owner);
  const std::string output = Ok({"connect", "server", "create", "Edge", "--vaults", "Production," + odd.UUID});
  const sandbox::User server = Stored("Edge");
  EXPECT_EQ(output, fmt::format("Set up a Zivizer server.\nUUID: {}\nCredentials file: {}\n", server.Record.UUID,
                                CredentialsFile));
  EXPECT_EQ(MUST(os::Stat(CredentialsFile)).Permissions(), 0600);

  // The server has no access to Logs yet, so this has to come before the grant. The token created
  // afterwards relies on that grant.
  EXPECT_TRUE(
      Failed(Sh("qx connect token create T --server Edge --vault Logs"), "doesn't have access to vault 'Logs'"));
  EXPECT_EQ(Ok({"connect", "vault", "grant", "--server", "Edge", "--vault", "logs"}),
            fmt::format("Zivizer server Edge ({}) has been successfully granted access to vault Logs ({}).\n",
                        server.Record.UUID, logs.UUID));

  // Three forms of rights in one token: "r" gives 0x30, none gives the full 0x3F0, and "w" gives
  // 0x1C0. The claims must keep the order of the flags, although --vault and --vaults are mixed. A
  // life of 30 days is 720 hours.
  const std::string token = line(Ok({"connect", "token", "create", "App", "--server", "Edge", "--vault", "pRODUCTION,r",
                                     "--vaults", "Odd,one", "--vault", logs.UUID + ",w", "--expires-in", "30d"}));
  const json::Value opened = Verify("Edge", token, CredentialsFile);
  const json::Value& claims = opened["claims"];
  EXPECT_EQ(opened["header"]["kid"].String(), server.Keyset.SPubKey->KID);
  EXPECT_EQ(claims["sub"].String(), server.Record.UUID);
  EXPECT_EQ(claims["exp"].Int() - claims["iat"].Int(), 720 * 3600);
  EXPECT_EQ(claims["aud"].String(), "com.torvane.connect");
  EXPECT_EQ(json::Encode(claims["torvane.example/fts"]), R"(["vaultaccess"])");
  EXPECT_THAT(MUST(json::FromValue<std::vector<jwt::VaultClaim>>(claims["torvane.example/vts"])),
              ElementsAre(jwt::VaultClaim{Box().Production.UUID, 0x30}, jwt::VaultClaim{odd.UUID, 0x3F0},
                          jwt::VaultClaim{logs.UUID, 0x1C0}));

  const json::Value listed = Json({"connect", "token", "list"})[0];
  EXPECT_EQ(listed["id"], claims["jti"]);
  EXPECT_EQ(json::Encode(listed["vaults"][0]["acl"]), R"(["view_items","view_and_copy_passwords"])");

  // Rights are lower case only: "Production,R" is looked up whole, as a vault's name.
  ExpectFailures({{"qx connect token create T --server Edge --vault Production,R", "vault with ID 'Production,R'"},
                  {"qx connect token create T --server Edge", "must pass either the '--vault' flag"},
                  {"qx connect token create T --server '' --vault Logs", "Nothing to do. <server> is empty."},
                  {"qx connect vault revoke --server Edge --vault Nowhere", "isn't a vault in this account"}});
  Ok({"connect", "vault", "revoke", "--server", "Edge", "--vault", "Logs"});
  // The token's narrower rights did not narrow the server's own, which stay at 0x3F0 for both
  // remaining vaults.
  EXPECT_THAT(RightsOf("Edge"),
              UnorderedElementsAre(std::pair(Box().Production.UUID, 0x3F0), std::pair(odd.UUID, 0x3F0)));

  // What the file holds is the server's way into the account.
  UseServiceAccount("qxs_" + base64::RawURLEncode(json::Encode(opened["credentials"])));
  EXPECT_EQ(Ok({"read", kPassword}), "db-s3cret\n");
}

TEST_F(Integrations, AnExistingCredentialsFileIsSettledBeforeTheServerIsMade) {
  // The mode is wider than 0600 on purpose, so the last check shows that the new file does not
  // inherit it.
  ASSERT_OK(os::WriteFile(CredentialsFile, "old", 0644));
  const size_t before = UserCount();
  // The question needs a terminal, which Qx and Sh do not provide. Both answers must end with exit
  // code 0, so declining is no failure.
  const auto answer = [&](std::string_view reply) {
    Terminal terminal(CommandOf({"qx", "connect", "server", "create", "Edge"}));
    terminal.Expect("already exists, overwrite it? [Y/n] ");
    terminal.SendLine(reply);
    EXPECT_EQ(terminal.Wait().Code, 0) << terminal.Transcript();
  };

  // setsid gives qx a session without a controlling terminal, and -w makes it wait and pass on
  // qx's exit code.
  EXPECT_TRUE(Failed(Sh("setsid -w qx connect server create Edge"), "cannot prompt for confirmation"));
  answer("n");
  // With -f nothing is asked, so the creation goes ahead and is refused by the service. The old
  // file must survive that too, so it may only be replaced once the account is made.
  HTTP().Inject({.Route = "POST /api/v3/serviceaccounts", .Reply = {403}});
  EXPECT_TRUE(Failed(Qx({"connect", "server", "create", "Edge", "-f"}), "403"));
  EXPECT_EQ(UserCount(), before);
  EXPECT_EQ(MUST(os::ReadFile(CredentialsFile)), "old");

  answer("y");
  EXPECT_EQ(UserCount(), before + 1);
  EXPECT_THAT(MUST(os::ReadFile(CredentialsFile)), StartsWith(R"({"version":"2",)"));
  EXPECT_EQ(MUST(os::Stat(CredentialsFile)).Permissions(), 0600);
}

// The new file is written beside the old one and renamed over it: a write cut short by a size limit leaves the old
// server's credentials whole, and no part of the new file.
TEST_F(Integrations, ACutCredentialsFileLeavesTheOldOne) {
  ASSERT_OK(os::WriteFile(CredentialsFile, "old server", 0600));
  // The limit of 200 bytes is less than the credentials need. Going past it raises SIGXFSZ, which
  // kills a process that leaves it at its default, so the error message also shows that qx
  // outlives the signal.
  const Outcome cut = Sh("prlimit --fsize=200 qx connect server create Edge --force");
  EXPECT_TRUE(Failed(cut, "failed to writeJSONCredentials")) << cut;
  EXPECT_TRUE(Failed(cut, "file too large")) << cut;
  EXPECT_EQ(MUST(os::ReadFile(CredentialsFile)), "old server");
  EXPECT_THAT(MUST(os::ReadDir(Home)), Not(Contains(testing::StartsWith(".qx-partial"))));
}

TEST_F(Integrations, ServersAndTokensAreRenamedAndRemovedOnlyWhenNamed) {
  Ok({"connect", "server", "create", "Edge", "--vaults", "Production"});
  Ok({"connect", "token", "create", "App", "--server", "Edge", "--vault", "Production,rw"});
  // Empty, blank and absent names are told apart or refused, and JSON that names nothing deletes
  // nothing. Unlike a vault's name, a token's is matched by case: "app" does not find "App".
  ExpectFailures({{"qx connect server edit '' --name X", "Nothing to do. <server> is empty."},
                  {"qx connect server edit Edge", "Nothing to do. <name> is empty."},
                  {"qx connect token edit ' ' --name X", "Nothing to do. <token> is blank."},
                  {"qx connect token edit App", "Nothing to change."},
                  {"qx connect server get", "You must specify the server"},
                  {"echo {} | qx connect server delete", "You must specify the server"},
                  {"echo {} | qx connect token delete", "You must specify the token"},
                  {"echo {} | qx connect server delete -", "You must specify the server"},
                  {"true | qx connect token delete -", "You must specify the token"},
                  {"qx connect token delete app", R"(There are 0 tokens that match "app".)"}});

  Ok({"connect", "server", "edit", "Edge", "--name", "Core"});
  Ok({"connect", "token", "edit", "App", "--server", "Core", "--name", "Web"});
  EXPECT_EQ(Sh("qx connect servers ls --format json | qx connect server get - --format json | jq -r .name").Out,
            "Core\n");
  EXPECT_THAT(Ok({"connect", "tokens", "ls", "--server", "Core"}), ::testing::ContainsRegex("Web +ACTIVE .* never"));

  // The first pass revokes the token with one request. The second finds it already revoked, so it
  // sends none and still succeeds. Forgetting the requests first lets each pass count only its
  // own.
  for (const size_t revocations : {1, 0}) {
    HTTP().ForgetRequests();
    EXPECT_EQ(Sh("qx connect token list --format json | qx connect token rm -").Code, 0);
    EXPECT_THAT(HTTP().Requests("DELETE /api/v1/serviceaccounts/*/tokens/*"), SizeIs(revocations));
  }
  EXPECT_EQ(Json({"connect", "token", "list"})[0]["state"].String(), "REVOKED");

  // The server is finished even when that cannot be reported.
  EXPECT_EQ(Sh("qx connect server create Spare --vaults Production --force >/dev/full").Code, 1);
  Ok({"connect", "token", "create", "App", "--server", "Spare", "--vault", "Production"});
  // Now two servers share a name, so deleting by name must refuse and remove neither. The listing
  // piped in below tells them apart, and both go.
  Ok({"connect", "server", "edit", "Spare", "--name", "Core"});
  EXPECT_TRUE(Failed(Qx({"connect", "server", "delete", "Core"}), R"(There are 2 servers that match "Core".)"));
  EXPECT_EQ(Sh("qx connect server list --format json | qx connect server delete").Code, 0);
  EXPECT_EQ(Ok({"connect", "server", "list"}), "");
}

TEST_F(Integrations, AGroupIssuesTokensOnlyWhileItManagesTheServer) {
  const auto bob = Box().Seed.AddUser("Bob Reed", "bob@acme.example");
  Box().Seed.Join(Box().Seed.AddGroup("Ops"), bob);
  // The member may only read Production, while the server has full rights there. That is why a
  // token for "r" succeeds below and one for "w" is refused.
  Box().Seed.Grant(Box().Production, bob, sandbox::kRead);
  Ok({"connect", "server", "create", "Edge", "--vaults", "Production"});
  // The owner is signed in again before returning, since the group commands between the calls must
  // run as the owner.
  const auto issueAsBob = [&](const std::string& vault) {
    SignIn(bob);
    const Outcome outcome = Qx({"connect", "token", "create", "T", "--server", "Edge", "--vault", vault});
    SignIn();
    return outcome;
  };

  for (const char* scope : {"--server=Edge", "--all-servers"}) {
    SCOPED_TRACE(scope);
    // At this point the group manages nothing, so this also checks that revoking what was not
    // granted succeeds.
    Ok({"connect", "group", "revoke", "--group", "Ops", scope});
    Ok({"connect", "group", "grant", "--group", "Ops", scope});
    // The token speaks for the server, not for the member who issued it.
    EXPECT_EQ(MUST(jwt::UnverifiedClaims(line(issueAsBob("Production,r").Out))).Subject, Stored("Edge").Record.UUID);
    EXPECT_TRUE(Failed(issueAsBob("Production,w"), "You do not have the requested access to vault 'Production'."));
    Ok({"connect", "group", "revoke", "--group", "Ops", scope});
    EXPECT_GT(issueAsBob("Production,r").Code, 0);
  }

  // This empties the service's object store for the rest of the test, so it comes last. The lock
  // is released at the end of the statement, before the command runs.
  Box().Service.Lock()->Objects.clear();
  EXPECT_TRUE(Failed(Sh("qx connect group grant --group Ops --server Edge"), "due to a configuration error."));
}

}  // namespace
}  // namespace qx::e2e
