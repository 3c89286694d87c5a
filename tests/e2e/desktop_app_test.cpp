/*
 * Runs qx commands against a simulated desktop app and a simulated service, then checks the
 * output, the errors and the requests that each side logged. A test first puts the app or its
 * settings in place, with App(), UseDesktopApp() or DesktopApp::WriteSettings(), and then issues
 * commands through Ok, Qx, Json, Sh or a Terminal. The logs behind App().Requests() and
 * HTTP().Requests() add up over a test, so an expected count includes what the setup and earlier
 * commands sent. To end a session or demand a second factor, tests edit the service's state under
 * Lock().
 */
#include "base/text/strings.h"
#include "e2e/harness.h"

namespace qx::e2e {
namespace {

using sandbox::DesktopApp;

constexpr std::string_view kAccounts = "NmRequestAccounts";
constexpr std::string_view kPrompt = "NmRequestAuthorization";
constexpr std::string_view kDelegation = "NmRequestDelegatedSession";
constexpr std::string_view kSignInStart = "POST /api/v3/auth/start";
constexpr std::string_view kNotRunning = "cannot connect to Torvane app, make sure it is running";
constexpr std::string_view kOffer = "Would you like to turn on the Torvane app integration?";
constexpr std::string_view kNoAccounts = "No accounts configured";

class DesktopAppTest : public QxTest {
 protected:
  std::string accountName() { return Json({"account", "get"})["name"].String(); }
  std::string configHome() const { return Home + "/.config"; }

  // At least one request of this type must have been sent, because back() needs a non-empty list.
  json::Value lastSent(std::string_view invocation) {
    return App().Requests(invocation).back()["invocation"]["content"];
  }

  // Runs a script on a terminal, with no keys typed.
  std::string onTerminal(const std::string& script) {
    Terminal terminal(CommandOf({"bash", "-c", script}));
    terminal.Wait();
    return terminal.Screen();
  }
};

TEST_F(DesktopAppTest, ADelegatedSessionIsStoredReusedAndRenewedWithoutAPrompt) {
  App();
  EXPECT_TRUE(Failed(Qx({"whoami"}), "account is not signed in"));
  EXPECT_EQ(Ok({"signin"}), "");
  EXPECT_EQ(lastSent(kDelegation)["device"]["uuid"].String().size(), 26);

  EXPECT_EQ(accountName(), "Acme");
  EXPECT_THAT(App().Requests(kDelegation), SizeIs(1));

  // With its sessions gone, the service refuses the stored one. The next command fetches a second
  // delegated session and the one after reuses it: three account lookups, two delegations, and
  // still the single prompt from signin.
  Box().Service.Lock()->Sessions.clear();
  EXPECT_EQ(accountName(), "Acme");
  EXPECT_EQ(accountName(), "Acme");
  EXPECT_THAT(App().Requests(kDelegation), SizeIs(2));
  EXPECT_THAT(App().Requests(kPrompt), SizeIs(1));
  EXPECT_THAT(HTTP().Requests(kSignInStart), IsEmpty());

  const json::Value me = Json({"whoami"});
  EXPECT_EQ(me["url"].String(), Box().Service.URL());
  EXPECT_EQ(me["email"].String(), Box().Owner.Email);

  const Outcome debug = Qx({"accounts", "get", "--debug"});
  EXPECT_THAT(debug.Err, HasSubstr("NM request: NmRequestAccounts"));
  EXPECT_THAT(debug.Err, Not(HasSubstr("A256GCM")));
  EXPECT_EQ(App().Requests().back(), MUST(json::Parse(R"({"callbackId": 2,
    "invocation": {"type": "NmRequestAccounts",
                   "content": {"version": 1, "userRequested": true, "supportsDelegation": true}},
    "cliCommandMetadata": {"cliVersion": "2.45.0-beta.02", "command": "qx account get",
                           "commandAlias": "qx accounts get"}})")));
}

TEST_F(DesktopAppTest, WithoutDelegationWeSignInOurselvesAndTheAppVouchesForTheDevice) {
  Env["QX_SESSION_DELEGATION_ENABLED"] = "0";
  // The owner now has a code as second factor, yet no code is typed in this test. The sign-in
  // passes because the app answers one NmRequestDSecretProxy in its place.
  Box().Service.Lock()->Users.at(Box().Owner.UUID).Factors.Code = true;
  UseDesktopApp();
  const size_t starts = HTTP().Requests(kSignInStart).size();
  EXPECT_EQ(accountName(), "Acme");
  EXPECT_THAT(HTTP().Requests(kSignInStart), SizeIs(starts));
  EXPECT_THAT(App().Requests("NmRequestDSecretProxy"), SizeIs(1));
  EXPECT_THAT(App().Requests(kDelegation), IsEmpty());
}

// The app opens the session, so nothing reads the daemon ahead of the command: its cache learns what the daemon knows
// before it judges anything, so that a group's listing and record from before a rename that an earlier command saw are
// refused.
TEST_F(DesktopAppTest, ACommandThatReadsNothingAheadIsHeldToWhatTheDaemonKnows) {
  UseDesktopApp();
  const std::string crew = Box().Seed.AddGroup("Crew").UUID;
  Ok({"group", "get", "Crew"});
  const std::vector<sandbox::Response> account = HTTP().Replies("GET /api/v3/account");
  const std::vector<sandbox::Response> record = HTTP().Replies("GET /api/v2/group/*");
  ASSERT_THAT(account, Not(IsEmpty()));
  ASSERT_THAT(record, Not(IsEmpty()));
  {
    auto state = Box().Service.Lock();
    model::Group& group = state->Groups.at(crew);
    group.Name = "Old Crew";
    // Names alone have no order; the raised version is what lets qx tell that the kept record is
    // the older one.
    ++group.AttrVersion;
  }
  // Asking by UUID works across the rename, and it is this command that brings the new version to
  // the daemon. Without it the replayed answers would be the newest known.
  EXPECT_THAT(Ok({"group", "get", crew}), HasSubstr("Old Crew"));
  HTTP().Inject({.Route = "GET /api/v3/account", .Reply = account.back(), .Times = sandbox::Fault::kAlways});
  HTTP().Inject({.Route = "GET /api/v2/group/*", .Reply = record.back(), .Times = sandbox::Fault::kAlways});
  // Crew is the name from before the rename, so it is found in the replayed answers, and the
  // refusal must come from the version check, not from an unknown name.
  const Outcome outcome = Qx({"group", "get", "Crew"});
  EXPECT_TRUE(Failed(outcome, "the service answered with an older version of group ")) << outcome;
  EXPECT_EQ(outcome.Out, "");
}

TEST_F(DesktopAppTest, ADemandForASecondFactorEndsDelegationAndAsksTheUser) {
  UseDesktopApp();
  Box().Service.Lock()->Users.at(Box().Owner.UUID).Factors.Code = true;
  Box().Service.Lock()->Sessions.begin()->second.Reached = sandbox::Session::Stage::kNeedsSecondFactor;

  EXPECT_THAT(Ok({"account", "get"}, std::string(sandbox::kSentCode) + "\n"), HasSubstr("Acme"));
  // The last account request no longer offers delegation: qx has returned to the app in order to
  // sign in itself. It takes the code from the user and sends the app no NmRequestDSecretProxy.
  EXPECT_EQ(lastSent(kAccounts)["supportsDelegation"], false);
  EXPECT_THAT(App().Requests("NmRequestDSecretProxy"), IsEmpty());
  EXPECT_THAT(App().Requests(kPrompt), SizeIs(1));
}

TEST_F(DesktopAppTest, CommandsSignInOnDemandUnlessThatIsDisabled) {
  UseDesktopApp();
  Ok({"signout"});
  EXPECT_EQ(json::Encode(lastSent("NmDropAuthorization")), R"({"allShellSessions":false,"version":1})");
  EXPECT_TRUE(Failed(Sh("QX_NO_AUTO_SIGNIN= qx account get"), "automatic sign-in is disabled"));
  EXPECT_EQ(accountName(), "Acme");
  // One prompt from UseDesktopApp and one after signout, which withdrew the authorization. The
  // refused command in between asked for none.
  EXPECT_THAT(App().Requests(kPrompt), SizeIs(2));

  Ok({"signout", "--account", "my"});
  EXPECT_EQ(lastSent("NmDropAuthorization")["accountUuid"].String(), Box().Service.Lock()->Account.UUID);
  EXPECT_TRUE(Failed(Qx({"signout", "--account", "m"}), R"(found no accounts for filter "m")"));
  Ok({"signout", "--all"});
  EXPECT_EQ(lastSent("NmDropAuthorization")["allShellSessions"], true);
}

// The app serves the account wherever it says: over http too, as a configured account may be.
TEST_F(DesktopAppTest, TakesTheAppsAddressAsItIsWithoutTLSToo) {
  const std::string plain = Box().Service.PlainURL();
  App().ListAddress(plain);
  // HTTP() does not log what goes to the plain address, so a count that is the same at the end of
  // the test shows that no request went over TLS.
  const size_t overTLS = HTTP().Requests().size();
  EXPECT_EQ(Ok({"signin"}), "");
  EXPECT_EQ(Json({"whoami"})["url"].String(), plain);
  EXPECT_EQ(Json({"account", "list"})[0]["url"].String(), plain.substr(std::string_view("http://").size()));
  EXPECT_EQ(accountName(), "Acme");

  // And qx signs in there itself.
  Env["QX_SESSION_DELEGATION_ENABLED"] = "0";
  // Without this, the delegated session still stored would serve the next command and no sign-in
  // would take place. The sessions found below must therefore come from qx's own sign-in.
  Box().Service.Lock()->Sessions.clear();
  const size_t delegated = App().Requests(kDelegation).size();
  EXPECT_EQ(accountName(), "Acme");
  EXPECT_THAT(App().Requests(kDelegation), SizeIs(delegated));
  EXPECT_THAT(Box().Service.Lock()->Sessions, Not(IsEmpty()));
  EXPECT_THAT(HTTP().Requests(), SizeIs(overTLS));
}

TEST_F(DesktopAppTest, TwoAccountsOnOneHost) {
  App();
  const sandbox::Member bob = Box().Seed.AddUser("Bob Reed", "bob@acme.example", Box().Robot.Keyset);
  // One service plays two accounts: it takes a new UUID and name after App() was set up with the
  // first, and Bob is added under those. The host stays the same, so the filter my matches both.
  Box().Service.Lock()->Account.UUID = sandbox::NewUpperCaseID();
  Box().Service.Lock()->Account.Name = "Other";
  App().AddAccount(Box().Service, bob);

  const json::Value list = Json({"account", "list"});
  ASSERT_THAT(list.Elements(), SizeIs(2));
  EXPECT_EQ("https://" + list[1]["url"].String(), Box().Service.URL());
  EXPECT_TRUE(Failed(Qx({"signin"}), "multiple accounts found. Use the --account flag"));
  EXPECT_TRUE(Failed(Qx({"signin", "--account", "my"}), R"(found multiple accounts for filter "my")"));

  // The second is signed in to on demand, while the first is unlocked.
  Ok({"account", "use", "--account", Box().Owner.UUID});
  Ok({"account", "get", "--account", bob.UUID});
  EXPECT_TRUE(Failed(Qx({"account", "get", "--account", "my"}), "multiple accounts signed in"));
  EXPECT_TRUE(Failed(Qx({"whoami", "--account", "my"}), "multiple accounts matching filter my are currently unlocked"));

  // A terminal keeps its choice, whatever is chosen elsewhere later.
  Terminal terminal(CommandOf({"bash", "-c", "qx account use && echo chosen && read && qx whoami; qx signin"}));
  terminal.Expect("Other (my.torvane.localhost");
  terminal.Send(keys::kDown);
  terminal.Send(keys::kEnter);
  terminal.Expect("chosen");
  // Outside the terminal the latest choice counts, so this finds Bob, and the signin after it
  // moves the choice to the owner. The terminal must still answer Bob.
  EXPECT_THAT(Ok({"whoami"}), HasSubstr(bob.Email));
  Ok({"signin", "--account", Box().Owner.UUID});
  terminal.SendLine("");
  terminal.Expect(bob.Email);

  terminal.Expect("Add another account");
  terminal.Send(text::Join({keys::kDown, keys::kDown, keys::kEnter}, ""));
  terminal.Expect("Add an account through the Torvane app.");
  EXPECT_TRUE(terminal.Wait().Success());
}

TEST_F(DesktopAppTest, RefusedPrompts) {
  const std::pair<std::string, std::string_view> cases[] = {
      {"dismissed", "authorization prompt dismissed, please try again"},
      {"timeout", "authorization took too long"},
      {"accountLocked", "the account Acme is locked, please unlock it in the Torvane app"},
      {"passwordUnlockRequired", "Torvane app is locked."},
      {"maybe", "response: maybe"},
  };
  for (const auto& [word, message] : cases) {
    App().AnswerPrompts(word);
    EXPECT_TRUE(Failed(Qx({"account", "get"}), message));
  }
  // A refusal ends the command before it contacts the service. The log covers all five cases,
  // since the loop does not clear it.
  EXPECT_THAT(HTTP().Requests(), IsEmpty());
}

TEST_F(DesktopAppTest, AFaultyAppGivesItsMessageAtOnce) {
  MUST(DesktopApp::WriteSettings(configHome(), true));
  EXPECT_TRUE(Failed(Qx({"signin"}), fmt::format("connecting to desktop app: {}", kNotRunning)));

  const auto failure = [](std::string_view name) {
    return DesktopApp::Frame(fmt::format(R"({{"type":"Failure","content":{{"response":{{"type":"{}"}}}}}})", name));
  };
  const auto accounts = [](bool authorizable) {
    return DesktopApp::Reply(kAccounts, json::Object{{"authorizable", authorizable}});
  };
  const auto delegated = [](json::Value content) {
    return DesktopApp::Reply(kDelegation, json::Object{{"type", "Success"}, {"content", std::move(content)}});
  };
  // Faults under * hit the first exchange; those under a named invocation let the earlier steps
  // succeed. A frame is a four-byte length and its body: five bytes of the frame for {} hold the
  // length 2 and one brace, so the read ends early, and four bytes of 0xff announce 4294967295
  // bytes, above the 16 MiB limit.
  const struct {
    std::string_view invocation;
    DesktopApp::Misbehaviour how;
    std::string_view message;
  } cases[] = {
      {"*", {.ThenHangUp = true}, "connection reset, make sure Torvane CLI is installed correctly"},
      {"*", {DesktopApp::Frame("{}").substr(0, 5), false, true}, "read: unexpected EOF"},
      {"*", {"\xff\xff\xff\xff"}, "read: a frame of 4294967295 bytes exceeds the limit of 16777216"},
      {"*", {DesktopApp::Reply("Nothing", nullptr)}, "wrong response type Nothing"},
      {"*", {failure("LostConnectionToApp")}, "native messaging: LostConnectionToApp"},
      {"*", {failure("UnknownInvocation")}, "received unexpected response from Torvane app."},
      {"*", {accounts(false)}, "does not yet support System Auth"},
      {"*", {accounts(true)}, "no accounts are detected in the Torvane app"},
      {kPrompt, {DesktopApp::Reply("NmAuthenticationResponse", "ok")}, "the account Acme is locked"},
      {kDelegation, {DesktopApp::Reply(kDelegation, json::Object{{"type", "Error"}})}, "cannot setup session."},
      {kDelegation, {delegated(json::Object())}, "corrupt delegated response from desktop app"},
  };
  for (const auto& [invocation, how, message] : cases) {
    // Clears the previous case first; a fault left under * would keep the later cases from
    // reaching the prompt or the delegation.
    App().Behave();
    App().Misbehave(invocation, how);
    const time::Stopwatch stopwatch;
    // With a gibibyte of address space, the largest frame could not even be reserved. A sanitizer needs more.
    EXPECT_TRUE(Failed(Sh(kSanitized ? "qx signin" : "ulimit -v 1048576; qx signin"), message));
    // Four seconds is less than the five that a silent app is given, so the failure has to be
    // reported when it happens and not by a timeout.
    EXPECT_LT(stopwatch.Elapsed(), 4s + kSlack) << message;
  }
}

TEST_F(DesktopAppTest, FramesThatAreNoReplyAreSkipped) {
  std::string noise;
  // Each text is framed correctly, yet none is a usable reply: no JSON, no object, empty content,
  // an unknown type or a message meant for something else. qx has to read past them to the real
  // answer that ThenReply sends afterwards.
  for (const char* text : {"", "\xff{", "[]", R"({"type":"Success","content":null})", R"({"type":"New","content":1})",
                           R"({"type":"Notification","content":{"type":"LockStateChanged","content":"Locked"}})",
                           R"({"type":"BrowserSupport","content":{"response":"x"}})"}) {
    noise += DesktopApp::Frame(text);
  }
  App().Misbehave("*", {.Bytes = noise, .ThenReply = true});
  EXPECT_EQ(accountName(), "Acme");
}

TEST_F(DesktopAppTest, ASilentBabblingOrQuittingAppIsGivenFiveSeconds) {
  // The app stays silent, sends 100,000 frames of junk, or announces that it quits. Junk must not
  // stretch the wait past its limit, and the quit notice changes the message but does not cut the
  // five seconds short.
  const std::pair<std::string, std::string_view> cases[] = {
      {"", "connecting to desktop app timed out"},
      {text::Repeat(DesktopApp::Frame("not JSON"), 100'000), "connecting to desktop app timed out"},
      {DesktopApp::Frame(R"({"type":"Notification","content":{"type":"AppQuit"}})"), kNotRunning},
  };
  MUST(DesktopApp::WriteSettings(configHome(), true));

  // Side by side, each with a socket of its own.
  std::vector<task::Event> runs;
  for (const auto& [bytes, message] : cases) {
    // The task copies its strings; this stays valid because the test waits for the tasks before it
    // returns. The runtime directory is set in the command line and not in Env, which the tasks
    // share.
    runs.push_back(task::Spawn([this, bytes = bytes, message = message] {
      const TempDir runtime;
      DesktopApp app(runtime.Path());
      app.Misbehave("*", {bytes});
      const time::Stopwatch stopwatch;
      EXPECT_TRUE(Failed(Sh(fmt::format("XDG_RUNTIME_DIR={} qx signin", runtime.Path())), message));
      EXPECT_GE(stopwatch.Elapsed(), 5s);
      EXPECT_LT(stopwatch.Elapsed(), 9s + kSlack);
    }));
  }
  for (const task::Event& run : runs) run.Wait();
}

TEST_F(DesktopAppTest, EnvironmentOverPolicyOverSetting) {
  // No app runs in this test, so an attempt to reach one fails with kNotRunning. That failure is
  // the sign that qx chose the app; success or another error means it did not.
  const auto usesApp = [&](std::string_view variables = "") {
    return Failed(Sh(fmt::format("{} qx account list", variables)), kNotRunning);
  };
  const auto writePolicy = [&](bool enforced, unsigned mode = 0600) {
    const json::Object definition{{"enabled", enforced}, {"enableCliIntegration", false}};
    const json::Object policies{{"cli-integration", json::Object{{"definition", definition}}}};
    MUST(os::Chmod(Root.Write("home/.config/Torvane/settings/policies.json", json::Encode(policies)), mode));
  };
  EXPECT_FALSE(usesApp());
  MUST(DesktopApp::WriteSettings(configHome(), true));
  EXPECT_TRUE(usesApp("XDG_CONFIG_HOME="));
  EXPECT_TRUE(usesApp("XDG_CONFIG_HOME=.config"));
  EXPECT_FALSE(usesApp("QX_LOAD_DESKTOP_APP_SETTINGS=0"));
  writePolicy(false);
  EXPECT_TRUE(usesApp());

  writePolicy(true);
  EXPECT_FALSE(usesApp());
  // The setting says on, the policy off and this variable on: the variable wins.
  EXPECT_TRUE(usesApp("QX_BIOMETRIC_UNLOCK_ENABLED=true"));
  EXPECT_THAT(Qx({"signin"}).Err, AllOf(HasSubstr(kNoAccounts), Not(HasSubstr("Turn on"))));
  // Written by another hand: of the members that one key matches, in any letter case, the last holds, and a repeated
  // member that nothing reads changes nothing.
  constexpr char kRepeated[] =
      R"({"cli-integration":{"definition":{"enabled":false,"enableCliIntegration":true,"Enabled":true,)"
      R"("enableCliIntegration":false,"note":1,"note":2}},"version":1,"version":2})";
  MUST(os::Chmod(Root.Write("home/.config/Torvane/settings/policies.json", kRepeated), 0600));
  EXPECT_FALSE(usesApp());
  // A repeated object is read over the earlier one, and a null leaves a switch as it was: each still enforces.
  for (const char* repeated : {
           R"({"cli-integration":{"definition":{"enabled":true,"enableCliIntegration":false},)"
           R"("definition":{"enableCliIntegration":false}}})",
           R"({"cli-integration":{"definition":{"enabled":true,"enableCliIntegration":false}},)"
           R"("cli-integration":{"definition":{"enableCliIntegration":false}}})",
           R"({"cli-integration":{"definition":{"enabled":true,"enableCliIntegration":false,"enabled":null}}})",
       }) {
    MUST(os::Chmod(Root.Write("home/.config/Torvane/settings/policies.json", repeated), 0600));
    EXPECT_FALSE(usesApp()) << repeated;
  }
  writePolicy(true, 0644);
  EXPECT_TRUE(usesApp());

  MUST(os::Chmod(configHome() + "/Torvane/settings/settings.json", 0644));
  EXPECT_FALSE(usesApp());
  EXPECT_TRUE(
      Failed(Sh("QX_LOAD_DESKTOP_APP_SETTINGS=1 qx account list"), "could not load desktop app settings: read file: "));
}

TEST_F(DesktopAppTest, AnAcceptedOfferOpensTheAppAndGoesOn) {
  App();
  MUST(DesktopApp::WriteSettings(configHome(), false));
  Env["PATH"] = Root / "bin" + ":" + Env["PATH"];

  // A start failure with a 0 in its text.
  Root.Write("bin/torvane", "#!/missing/0\n", 0700);
  Terminal broken(CommandOf({"qx", "account", "get"}));
  broken.Expect(kOffer);
  broken.SendLine("y");
  broken.Expect("It looks like you don't have the Torvane app installed");
  EXPECT_EQ(broken.Wait().Code, 1);

  Root.Write("bin/torvane", "#!/bin/sh\necho \"$@\" > opened\n", 0700);
  Terminal terminal(CommandOf({"qx", "account", "get"}));
  terminal.Expect(kOffer);
  terminal.SendLine("");
  terminal.Expect("Waiting for setting to change.");
  // Plays the user who turns the switch on. It comes after the waiting message, so qx must notice
  // the change while it runs.
  MUST(DesktopApp::WriteSettings(configHome(), true));
  terminal.Expect("All set! Let's 🚀");
  terminal.Expect("Acme");
  EXPECT_TRUE(terminal.Wait().Success());
  EXPECT_EQ(MUST(os::ReadFile(Home + "/opened")), "torvane://settings/developers\n");
}

TEST_F(DesktopAppTest, TheOfferIsMadeOnceAndOnlyToAPerson) {
  SignIn();
  MUST(DesktopApp::WriteSettings(configHome(), false));
  // Each script breaks one condition for the offer: input from a pipe, output into a pipe, or a
  // caller that gives an integration ID.
  for (const char* script :
       {"echo data | qx account get", "qx account get | cat", "QX_INTEGRATION_ID=VSC qx account get"}) {
    EXPECT_THAT(onTerminal(script), AllOf(HasSubstr("Acme"), Not(HasSubstr(kOffer))));
  }

  // The offer still comes here, so the runs above did not use it up. After the refusal it stays
  // away in a new process on a new terminal, so the answer is stored.
  Terminal terminal(CommandOf({"qx", "account", "get"}));
  terminal.Expect(kOffer);
  terminal.SendLine("n");
  terminal.Expect("Acme");
  terminal.Wait();
  EXPECT_THAT(onTerminal("qx account get"), AllOf(HasSubstr("Acme"), Not(HasSubstr(kOffer))));
}

}  // namespace
}  // namespace qx::e2e
