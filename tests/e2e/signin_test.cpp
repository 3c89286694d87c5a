/*
 * Runs qx's sign-in, sign-out and account commands as real processes against the sandbox's
 * service, and compares what they print with the configuration file, the session files and the
 * service's own state. A typical test adds an account with Add, takes a token with Token, and
 * hands it to later commands in a QX_SESSION_ variable named after the shorthand. Faults are set
 * before the command that is to meet them. The later tests turn to writers that run together or
 * are killed, a held lock, flushing to disk, and password prompts that are stopped or signalled.
 */
#include "velmo/auth/signin.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <functional>
#include <thread>

#include "base/encoding/encoding.h"
#include "base/os/file.h"
#include "base/text/pattern.h"
#include "base/text/strings.h"
#include "e2e/file_trace.h"
#include "e2e/harness.h"

namespace qx::e2e {
namespace {

// These are parts of messages, not whole ones: kNoAccounts breaks off in the middle of a sentence,
// and the tests that care how the guidance ends look for "/connect/" as well.
constexpr std::string_view kNotSignedIn = "You are not currently signed in. Please run `qx signin --help`";
constexpr std::string_view kCouldNotSignIn = "Couldn't sign in. Check your sign-in details then try again.\n";
constexpr std::string_view kNoAccounts = "No accounts configured for use with Torvane CLI.\n\n - Turn on";

// Nothing is added or signed in beforehand. Each test adds the accounts it needs, which is why so
// many can end by expecting an empty account list.
class Signin : public QxTest {
 protected:
  // The order of the words matters: AWrongPasswordOrEmailIsARefusedSignin overwrites the email by
  // its index, 5. An empty shorthand leaves the choice to qx, which then saves the account as
  // "my".
  Args AddArgs(const sandbox::Member& member, std::string shorthand = "") {
    return {"account",    "add",         "--address", Box().Service.URL(), "--email",
            member.Email, "--shorthand", shorthand,   "--secret-key",      member.SecretKey.String()};
  }

  void Add(const sandbox::Member& member, std::string shorthand = "") {
    Ok(AddArgs(member, std::move(shorthand)), member.Password);
  }

  // The account must have been added first. It is named by its UUID, so this works under any
  // shorthand. With --raw the token comes alone, 43 characters without a newline, and can be put
  // in a variable or compared as it is.
  std::string Token(const sandbox::Member& member) {
    return Ok({"signin", "--raw", "--account", member.UUID}, member.Password);
  }

  sandbox::Member AddBob() { return Box().Seed.AddUser("Bob Reed", "bob@example.org"); }
  // Counts the sessions of every user, so nothing else may sign in between two counts that a test
  // compares.
  size_t SessionCount() { return Box().Service.Lock()->Sessions.size(); }

  // Answers in the order in which qx asks. The address and the email are typed with the echo on;
  // the Secret Key and the password go through AnswerSecret, which also checks that they are
  // hidden.
  void AnswerAccountQuestions(Terminal& terminal) {
    const sandbox::Member& ada = Box().Owner;
    terminal.Expect("Enter your sign-in address");
    terminal.SendLine(Box().Service.URL());
    terminal.Expect("Enter the email address");
    terminal.SendLine(ada.Email);
    AnswerSecret(terminal, "Enter the Secret Key", ada.SecretKey.String());
    AnswerSecret(terminal, "Enter the password", ada.Password);
  }

  // The prompt's text alone does not prove that the echo is off. A secret typed while the terminal
  // still echoes would land in the transcript, so this waits for the echo to go before it types.
  static void AnswerSecret(Terminal& terminal, std::string_view prompt, std::string_view secret) {
    terminal.Expect(prompt);
    terminal.ExpectEchoOff();
    terminal.SendLine(secret);
  }
};

TEST_F(Signin, AddThenEvalInAShell) {
  const sandbox::Member& ada = Box().Owner;
  Env["QX_SECRET_KEY"] = ada.SecretKey.String();
  Env["PASSWORD"] = ada.Password;
  // The first sign-in is evaluated in quotes and the second without. Unquoted, the shell joins the
  // printed lines with spaces, which still works because the export comes first and everything
  // after it is a comment.
  const Outcome outcome = Sh(fmt::format(R"sh(set -e
    echo "$PASSWORD" | qx account add --address {} --email {}
    eval "$(echo "$PASSWORD" | qx signin)"
    qx whoami --format json | jq -r '[.shorthand, .user_uuid, .user_type] | join(" ")'
    qx accounts get --format json | jq -r .name
    qx account ls --format json | jq -r '.[].url'
    eval $(echo "$PASSWORD" | qx signin)
    qx signout --forget
    qx account list --format json)sh",
                                         Box().Service.URL(), ada.Email));
  // The lines come from whoami, accounts get, account ls and, once --forget has removed the
  // account, the empty list.
  EXPECT_EQ(outcome.Out, fmt::format("my {} HUMAN\nAcme\n{}\n[]\n", ada.UUID, Box().Service.URL()));
  // The hint is from account add. The two sign-ins whose output the shell captures write nothing
  // to standard error.
  EXPECT_EQ(outcome.Err, "Now run 'eval $(qx signin)' to sign in.\n");
  // The script typed `qx accounts get`; the header gives the command's main name, not the alias.
  EXPECT_EQ(HTTP().Requests("GET /api/v3/account").at(0).Header.Get("QX-CLI-Command"), "qx account get");
}

TEST_F(Signin, AddRefusesBadDetailsAndSavesNothing) {
  const sandbox::Member& ada = Box().Owner;
  // The flag follows those of AddArgs and overrides the good value there, so each attempt has one
  // thing wrong. An empty password here means ada's right one, so this helper cannot try an empty
  // password.
  const auto addWith = [&](std::string flag, std::string_view password = "") {
    Args args = AddArgs(ada);
    args.push_back(std::move(flag));
    return Qx(args, password.empty() ? ada.Password : password);
  };
  // The addresses fail at different points: the first two with a name are refused for their form,
  // while the one with port 1 is well formed and fails only on connecting. The generated Secret
  // Key is well formed too, so only the sign-in itself can turn it down.
  const std::pair<std::string, std::string> cases[] = {
      {"--address=", "missing --address flag"},
      {"--email=", "missing --email flag"},
      {"--secret-key=", "missing QX_SECRET_KEY environment variable"},
      {"--address=torvane.localhost", "Can't sign in. Enter your full sign-in address."},
      {"--address=my.torvane.localhost.example.org", "Can't sign in. Enter your full sign-in address."},
      {"--address=my.torvane.localhost:1", "Couldn't connect to the sign-in address you provided."},
      {"--email=ada", "Nothing to do. \"ada\" isn't an email address.\nUsage:"},
      {"--secret-key=" + crypto::GenerateSecretKey("A3").String(), "Couldn't sign in. Check your sign-in details"},
  };
  for (const auto& [flag, message] : cases) EXPECT_TRUE(Failed(addWith(flag), message));
  EXPECT_NE(addWith("--raw", "wrong").Code, 0);

  // What keeps the address out of reach is said, without --debug.
  const sandbox::Certificate another = sandbox::Certificate::Generate({"elsewhere.localhost"});
  // A server that is reachable but holds a certificate for another name than the one asked for.
  const sandbox::Server elsewhere([](const sandbox::Request&) { return sandbox::Response{}; }, another);
  const std::string roots = Env["SSL_CERT_FILE"];
  // Makes that certificate a trusted root for one command, so that the name is all that is wrong
  // and the message has to say so. The sandbox's roots are put back right after, since the later
  // commands connect to its service.
  Env["SSL_CERT_FILE"] = Root.Write("another.pem", another.PEM);
  const Outcome mismatch = addWith(fmt::format("--address=my.torvane.localhost:{}", elsewhere.Port()));
  Env["SSL_CERT_FILE"] = roots;
  EXPECT_TRUE(Failed(mismatch,
                     "Couldn't connect to the sign-in address you provided. Check the address and your network "
                     "connection, then try again. Get \"https://my.torvane.localhost:"));
  EXPECT_TRUE(Failed(mismatch, "tls: the server's certificate is not trusted: hostname mismatch")) << mismatch;

  // The two faults hit successive steps: the first reply offers no password among the sign-in
  // methods, the second refuses at the start of the exchange that follows.
  HTTP().Inject({.Route = "POST /api/v2/auth/methods", .Reply = {.Body = R"({"authMethods":[{"type":"SSO"}]})"}});
  EXPECT_TRUE(Failed(addWith("--raw"), "This account doesn't support password authentication. To learn how"));
  HTTP().Inject({.Route = "POST /api/v3/auth/start", .Reply = {.Status = 650, .Body = "{}"}});
  EXPECT_TRUE(Failed(addWith("--raw"), "This account no longer supports password authentication."));
  // One check for all the attempts above: any that had saved its account would leave a line here.
  EXPECT_EQ(Ok({"account", "list"}), "");
}

// The start of a sign-in is not yet authenticated: whoever answers for the address must not set the processor a task of
// minutes.
TEST_F(Signin, RefusesAStartThatAsksForTooManyIterations) {
  const sandbox::Member& ada = Box().Owner;
  // 5000001 is the first count past the limit. The others are the largest signed and the largest
  // unsigned 32-bit values; read as a signed number the last would be -1 and pass for a small
  // count.
  for (const uint32_t iterations : {auth::kMaxSigninIterations + 1, uint32_t{INT32_MAX}, UINT32_MAX}) {
    Box().Service.Lock()->Users.at(ada.UUID).Auth.Iterations = iterations;
    const time::Stopwatch stopwatch;
    EXPECT_TRUE(Failed(Qx(AddArgs(ada), ada.Password),
                       fmt::format("the server asks for {} PBKDF2 iterations, more than the 5000000 that a sign-in may "
                                   "take",
                                   iterations)));
    // The refusal has to come before the work: a qx that derived the key first and complained
    // afterwards would overrun this bound.
    EXPECT_LT(stopwatch.Elapsed(), 10s + kSlack);
  }
  EXPECT_EQ(Ok({"account", "list"}), "");
}

// The service proves in turn that it holds the session's secrets; one that does not is not taken for the account's.
TEST_F(Signin, RefusesAServiceThatDoesNotProveItself) {
  // The password is right and only the service's proof is wrong, so what is tested is qx's own
  // check of the service. Without it the command would go on to fetch keysets, print a token and
  // save the account.
  Box().Service.Lock()->WrongServerVerifyHash = true;
  Args args = AddArgs(Box().Owner);
  args.push_back("--signin");
  const Outcome refused = Qx(args, Box().Owner.Password);
  EXPECT_NE(refused.Code, 0);
  EXPECT_THAT(refused.Err, EndsWith("Login failed. Verify your email address and Secret Key.\n"));
  EXPECT_EQ(refused.Out, "");
  EXPECT_THAT(HTTP().Requests("GET /api/v2/account/keysets"), IsEmpty());
  EXPECT_EQ(Ok({"account", "list"}), "");
}

TEST_F(Signin, AScriptMustGiveThePasswordAndNameItsDevice) {
  // A device is named first, so that the missing password is the only reason to fail. Further down
  // it is the other way round: the password is piped and the device is gone.
  Env["QX_DEVICE"] = std::string(26, 'd');
  Add(Box().Owner);
  const Outcome unasked = Sh("qx signin </dev/null");
  EXPECT_NE(unasked.Code, 0);
  EXPECT_THAT(unasked.Err, EndsWith("Can't ask for the password without a terminal. Pipe it to standard input, or run "
                                    "the command in one.\n"));
  EXPECT_THAT(unasked.Err, Not(HasSubstr("Enter the password")));
  Env.erase("QX_DEVICE");
  // Drops the requests that adding the account made, so that the empty list below shows that a
  // sign-in without a device fails before it sends anything.
  HTTP().ForgetRequests();
  EXPECT_TRUE(
      Failed(Qx({"signin"}, Box().Owner.Password), "No saved device ID. Set the QX_DEVICE environment variable"));
  EXPECT_THAT(HTTP().Requests(), IsEmpty());
}

// The address check and the question for the sign-in methods come first, and save no device on their way.
TEST_F(Signin, AScriptAddingAnAccountInAFreshHomeMustNameItsDevice) {
  const sandbox::Member& ada = Box().Owner;
  Env.erase("QX_DEVICE");
  Env["QX_SECRET_KEY"] = ada.SecretKey.String();
  const std::string add = fmt::format("qx account add --address {} --email {} <<<{}", Box().Service.URL(), ada.Email,
                                      text::ShellQuote(ada.Password));
  // The suggestion must end the message and hold 26 characters, so that a user can copy the line
  // and run it.
  const text::Pattern named("'export QX_DEVICE=([a-z0-9]{26})'\\n$");
  std::set<std::string> suggested;
  for (int run = 0; run < 2; ++run) {
    const Outcome refused = Sh(add);
    ASSERT_TRUE(Failed(refused, "No saved device ID. Set the QX_DEVICE environment variable and try again: 'export"));
    const auto id = named.Find(refused.Err);
    ASSERT_TRUE(id) << refused;
    suggested.emplace((*id)[1]);
  }
  // Two refused runs suggest two different IDs, so the second found nothing that the first had
  // kept. Each got as far as asking for the sign-in methods, and neither started the exchange.
  EXPECT_THAT(suggested, SizeIs(2));
  EXPECT_THAT(HTTP().Requests("POST /api/v2/auth/methods"), SizeIs(2));
  EXPECT_THAT(HTTP().Requests("POST /api/v3/auth/start"), IsEmpty());
  EXPECT_FALSE(os::ReadFile(Home + "/.config/qx/config").ok());

  // Following the suggestion is enough: the same command now succeeds, and the service registers
  // that very ID.
  Env["QX_DEVICE"] = *suggested.begin();
  EXPECT_EQ(Sh(add).Code, 0);
  EXPECT_THAT(Box().Service.Lock()->UserByEmail(ada.Email)->Devices, Contains(*suggested.begin()));
}

TEST_F(Signin, AsksForASecondFactorOnceAndForAChangedSecretKey) {
  const sandbox::Member& ada = Box().Owner;
  // With this factor on, adding the account reads the password and then the code, each from a line
  // of its own. The sign-ins further down give no code and still pass, which is the "once" of the
  // test's name.
  Box().Service.Lock()->Users.at(ada.UUID).Factors.Code = true;
  Ok(AddArgs(ada), fmt::format("{}\n{}\n", ada.Password, sandbox::kSentCode));

  const std::string stale = crypto::GenerateSecretKey("A3").String();
  // Puts another well-formed Secret Key in place of the saved one, as if the account's key had
  // changed since. The sign-in then reads the password first and the right key from the second
  // line.
  ASSERT_EQ(Sh(fmt::format("sed -i s/{}/{}/ ~/.config/qx/config", ada.SecretKey.String(), stale)).Code, 0);
  const Outcome outcome = Qx({"signin"}, fmt::format("{}\n{}\n", ada.Password, ada.SecretKey.String()));
  EXPECT_THAT(outcome.Err, StartsWith("Your Secret Key has changed."));
  EXPECT_THAT(text::Lines(outcome.Out), ElementsAre(StartsWith("export QX_SESSION_" + ada.UUID + "=\""),
                                                    StartsWith("# "), HasSubstr("--account my)"), StartsWith("# ")));
  // Only the password is given here, so the sign-in before must have saved the right Secret Key
  // again.
  EXPECT_THAT(Token(ada), SizeIs(43));
  // Each write to /dev/full fails for lack of space. A token that could not be printed must fail
  // the command, or the user would hold a session without its token.
  EXPECT_TRUE(Failed(Sh("qx signin >/dev/full", ada.Password), "no space left"));
}

// A user who has just run signin is told that the details were wrong, not that no one is signed in.
TEST_F(Signin, AWrongPasswordOrEmailIsARefusedSignin) {
  const sandbox::Member& ada = Box().Owner;
  Args unknown = AddArgs(ada);
  // Index 5 is the value of --email in AddArgs.
  unknown[5] = "eve@example.org";
  Args addAndSignIn = AddArgs(ada);
  addAndSignIn.push_back("--signin");
  // An unknown email and a wrong password must give the same message and exit code, which
  // therefore do not tell which of the two was wrong.
  const Args attempts[] = {unknown, addAndSignIn, AddArgs(ada)};
  for (const Args& args : attempts) {
    const Outcome refused = Qx(args, "wrong");
    EXPECT_THAT(refused.Err, EndsWith(kCouldNotSignIn)) << refused;
    EXPECT_EQ(refused.Code, 7);
  }
  EXPECT_EQ(Ok({"account", "list"}), "");

  Add(ada);
  const Outcome piped = Sh("echo wrong | qx signin --raw");
  EXPECT_THAT(piped.Err, EndsWith(kCouldNotSignIn)) << piped;
  EXPECT_EQ(piped.Code, 7);
  // The same wrong password typed at a terminal rather than piped; neither way may point the user
  // to signin's help.
  Terminal typed(CommandOf({"qx", "signin", "--raw"}));
  AnswerSecret(typed, "Enter the password", "wrong");
  EXPECT_EQ(typed.Wait().Code, 7);
  EXPECT_THAT(typed.Transcript(), testing::AllOf(HasSubstr(kCouldNotSignIn), Not(HasSubstr("signin --help"))));

  // A session that lapsed is still one to sign in to again.
  Env["QX_SESSION_my"] = Token(ada);
  // Only the service forgets the sessions. The token and its file stay here, so vault list starts
  // out with a session and learns from the service that it is gone.
  Box().Service.Lock()->Sessions.clear();
  EXPECT_TRUE(Failed(Qx({"vault", "list"}), kNotSignedIn));
}

TEST_F(Signin, ReusesATokenOnlyForItsOwnAccount) {
  const sandbox::Member bob = AddBob();
  Add(Box().Owner, "ada");
  Add(bob, "bob");
  const std::string token = Token(Box().Owner);
  // No password is given for ada: her token is still good, and signin prints it back. For bob the
  // same token belongs to someone else, so qx signs in afresh and needs his password.
  EXPECT_EQ(Ok({"signin", "--raw", "--account=ada", "--session", token}), token);
  EXPECT_NE(Ok({"signin", "--raw", "--account=bob", "--session", token}, bob.Password), token);
}

TEST_F(Signin, EachAccountModeHasItsMessage) {
  const Outcome guidance = Qx({"account", "get"});
  EXPECT_EQ(guidance.Code, 1);
  EXPECT_THAT(guidance.Err, testing::AllOf(StartsWith(std::string(kNoAccounts)), EndsWith("/connect/\n")));
  EXPECT_TRUE(Failed(Qx({"signin"}), kNoAccounts));
  EXPECT_TRUE(Failed(Qx({"whoami"}), "no account found for filter \n"));
  // The guidance, or the offer declined, is all that a command that reads secrets has to say.
  for (const std::string command : {"qx read qx://Production/Database/password </dev/null",
                                    "echo '{{ qx://Production/Database/password }}' | qx inject",
                                    "A=qx://Production/Database/password qx run -- true </dev/null"}) {
    const Outcome unread = Sh(command);
    EXPECT_EQ(unread.Code, 1) << command;
    EXPECT_THAT(unread.Err, testing::AllOf(StartsWith(std::string(kNoAccounts)), EndsWith("/connect/\n"))) << command;
  }
  // On a terminal the same command offers to add an account. Declining ends it with code 1 and no
  // error line, since the user has already been told.
  Terminal declined(CommandOf({"qx", "read", "qx://Production/Database/password"}));
  declined.Expect("Do you want to add an account manually now? [Y/n] ");
  declined.SendLine("n");
  EXPECT_EQ(declined.Wait().Code, 1);
  EXPECT_THAT(declined.Transcript(), Not(HasSubstr("ERROR")));

  // Both accounts share one address, so a filter by address matches two and the messages for an
  // ambiguous filter can be reached. With no filter, whoami speaks of bob, who was added last.
  Add(Box().Owner, "ada");
  Add(AddBob(), "bob");
  const std::string url = Box().Service.URL();
  const std::pair<Args, std::string> cases[] = {
      {{"account", "get"}, std::string(kNotSignedIn)},
      {{"account", "get", "--session", "garbage"}, std::string(kNotSignedIn)},
      {{"account", "get", "--account", "eve"}, "found no accounts for filter \"eve\""},
      {{"account", "get", "--account", url}, "found multiple accounts for filter " + Quote(url)},
      {{"signin"}, "found multiple accounts for filter \"\""},
      {{"signin", "--account", "eve"}, "no accounts found matching filter \"eve\""},
      {{"whoami"}, "no active session found for account bob"},
      {{"whoami", "--account", url}, "multiple accounts configured for filter " + url},
      {{"signout", "--all", "--account", "ada"}, "You can't use both the '--all' and '--account' flags"},
      {{"account", "use"}, "should only be used with Torvane app integration enabled."},
  };
  for (const auto& [args, message] : cases) EXPECT_TRUE(Failed(Qx(args), message));
  // Set as in many CI jobs, the variable is named where no flag was given.
  Env["QX_ACCOUNT"] = "ada";
  EXPECT_TRUE(
      Failed(Qx({"signout", "--all"}),
             "You can't use both the '--all' flag and the 'QX_ACCOUNT' environment variable at the same time."));
  Env.erase("QX_ACCOUNT");
  // Having no session to end is not an error.
  EXPECT_EQ(Ok({"signout"}), "");

  const std::string token = Token(Box().Owner);
  // Signing in made ada the account that whoami speaks of by default. Her session now exists, but
  // --raw only printed its token and no variable holds it yet, hence another message than "no
  // active session".
  EXPECT_TRUE(Failed(Qx({"whoami"}), "could not find session token for account ada"));
  Env["QX_SESSION_ada"] = token;
  EXPECT_EQ(Json({"account", "get"})["name"].String(), "Acme");
  Box().Service.Lock()->Sessions.clear();
  EXPECT_TRUE(Failed(Qx({"account", "get"}), kNotSignedIn));
}

TEST_F(Signin, AServiceAccountComesFirstAndSignsInOnce) {
  SignIn();
  // A variable that is set but empty must not count as a token: the one in QX_SERVICE_ACCOUNT is
  // used, and it goes before the session that SignIn left.
  Env["QX_SERVICE_ACCOUNT_TOKEN"] = "";
  Env["QX_SERVICE_ACCOUNT"] = Box().Robot.Token;
  HTTP().ForgetRequests();
  const json::Value who = Json({"whoami"});
  EXPECT_EQ(who["user_uuid"].String(), Box().Robot.UUID);
  EXPECT_EQ(who["user_type"].String(), "SERVICE_ACCOUNT");
  EXPECT_THAT(Qx({"account", "get", "--debug"}).Err, HasSubstr("method=GET path=/api/v3/account retry=false"));
  // The count covers both whoami and account get, so the second command used the session of the
  // first.
  EXPECT_THAT(HTTP().Requests("POST /api/v2/auth/verify"), SizeIs(1));

  // The malformed token carries a word that is easy to find, and which must not show even in the
  // debug output.
  UseServiceAccount("qxs_hunter2");
  const Outcome refused = Qx({"account", "get", "--debug"});
  EXPECT_NE(refused.Code, 0);
  EXPECT_THAT(refused.Err, Not(HasSubstr("hunter2")));
}

TEST_F(Signin, WhoamiReadsAZivizerToken) {
  // Three parts joined by dots: a header with the algorithm, the claims, and a filler for the
  // signature. whoami takes SERVER and ACCOUNT from the claims, and accepts ES256 in the header
  // but refuses "none".
  const auto token = [](std::string_view algorithm) {
    return base64::RawURLEncode(fmt::format(R"({{"alg":"{}"}})", algorithm)) + "." +
           base64::RawURLEncode(R"({"sub":"SERVER","torvane.example/auuid":"ACCOUNT"})") + ".AAAA";
  };
  Env["QX_CONNECT_HOST"] = "http://zivizer.test";
  Env["QX_CONNECT_TOKEN"] = token("ES256");
  EXPECT_TRUE(Failed(Qx({"whoami"}), "Zivizer can only be used in combination with the JSON output format."));
  EXPECT_EQ(Sh("qx whoami --format json | jq -c .").Out,
            R"({"url":"http://zivizer.test","user_uuid":"SERVER","account_uuid":"ACCOUNT","user_type":"CONNECT"})"
            "\n");
  Env["QX_CONNECT_TOKEN"] = token("none");
  EXPECT_TRUE(Failed(Qx({"whoami", "--format=json"}), "unexpected signature algorithm"));
}

TEST_F(Signin, SignoutEndsOnlyTheSessionItWasGiven) {
  const sandbox::Member bob = AddBob();
  Add(Box().Owner, "ada");
  Add(bob, "bob");
  const std::string adaToken = Token(Box().Owner);
  Env["QX_SESSION_bob"] = Token(bob);

  // When the service fails to end the session, signout must fail as a whole and forget nothing.
  // The refusal of account forget just after shows that ada is still saved and her session still
  // counted as live.
  HTTP().Inject({.Route = "PUT /api/v1/session/signout", .Reply = {.Status = 500}});
  EXPECT_NE(Qx({"signout", "--forget", "--session", adaToken}).Code, 0);
  EXPECT_TRUE(Failed(Qx({"account", "forget", "ada"}), "Use 'qx signout --account ada --forget' instead."));

  // Bob's session exists as well, so a fall by exactly one shows that his was left alone.
  const size_t before = SessionCount();
  Ok({"signout", "--forget", "--session", adaToken});
  EXPECT_EQ(SessionCount(), before - 1);
  EXPECT_THAT(Json({"account", "list"}).Elements(), SizeIs(1));
  // No account is named: bob's is the only one left, and his session still works.
  Ok({"account", "get"});

  Ok({"signout", "--all"});
  EXPECT_TRUE(Failed(Qx({"account", "get"}), kNotSignedIn));
}

// Both look at every file of the session directory, and a large one there is none of theirs.
TEST_F(Signin, SignoutAllAndTheDaemonPassOverALargeFile) {
  Add(Box().Owner, "ada");
  Env["QX_SESSION_ada"] = Token(Box().Owner);
  const std::string large = Env["TMPDIR"] + fmt::format("/com.drummalin.qx.{}/.large", getuid());
  // Sets the length to 2 GiB without writing any data, so the file takes next to no disk space
  // where the file system keeps sparse files.
  ASSERT_OK(MUST(os::File::Open(large, O_WRONLY | O_CREAT, 0600)).Truncate(int64_t{2} << 30));
  StopDaemon();
  EXPECT_THAT(Ok({"daemon", "-v", "-t", "100ms"}), HasSubstr("Removed 0 session files.\n"));
  Ok({"signout", "--all"});
  EXPECT_TRUE(Failed(Qx({"account", "get"}), kNotSignedIn));
  // Reading the file whole would take 2 GiB, 32 times this bound, so the peak shows that neither
  // command did.
  EXPECT_LT(ChildrenPeakBytes(), size_t{64} << 20);
  EXPECT_EQ(MUST(os::Stat(large)).Size, int64_t{2} << 30);
}

// 'account forget' refuses an account with a live session and sends the user to 'signout --forget', which must then
// work whether that session is in another terminal or has expired.
TEST_F(Signin, SignoutForgetsAnAccountWhateverTheStateOfItsSession) {
  const sandbox::Member bob = AddBob();
  Add(Box().Owner, "ada");
  Add(bob, "bob");
  // Two sessions whose tokens are dropped at once, as if each belonged to another terminal.
  // Forgetting the account has to deal with both without being given either.
  Token(Box().Owner);
  Token(Box().Owner);
  const std::string bobs = Token(bob);
  EXPECT_TRUE(Failed(Qx({"account", "forget", "ada"}), "Use 'qx signout --account ada --forget' instead."));
  EXPECT_EQ(Ok({"signout", "--account", "ada", "--forget"}), "");
  const json::Value left = Json({"account", "list"});
  ASSERT_THAT(left.Elements(), SizeIs(1));
  EXPECT_EQ(left[0]["email"].String(), bob.Email);

  // Its session files went with it: the same account added again is forgotten at once.
  Add(Box().Owner, "ada");
  EXPECT_EQ(Ok({"account", "forget", "ada"}), "Removed the saved details for \"ada\" from this device.\n");

  // A session that the service has ended, and one that has expired here.
  Env["QX_SESSION_bob"] = bobs;
  Box().Service.Lock()->Sessions.clear();
  EXPECT_EQ(Ok({"signout", "--account", "bob", "--forget"}), "");
  EXPECT_EQ(Ok({"account", "list"}), "");
  Add(bob, "bob");
  Env["QX_SESSION_bob"] = Token(bob);
  // Makes the files an hour older instead of waiting; qx then takes the session for expired, as
  // the next check shows.
  ASSERT_EQ(Sh("find \"$TMPDIR\" -type f -exec touch -d '-1 hour' {} +").Code, 0);
  EXPECT_TRUE(Failed(Qx({"whoami"}), "no active session found for account"));
  // An expired session is no obstacle to forgetting, but a filter that matches no account remains
  // an error.
  EXPECT_TRUE(Failed(Qx({"signout", "--account", "eve", "--forget"}), "found no accounts for filter \"eve\""));
  EXPECT_EQ(Ok({"signout", "--forget"}), "");
  EXPECT_EQ(Ok({"account", "list"}), "");
}

TEST_F(Signin, SignoutEndsTheSavedSessionAndNotAServiceAccounts) {
  Add(Box().Owner, "ada");
  Env["QX_SESSION_ada"] = Token(Box().Owner);
  // Counts one member's sessions at the service. The state is held until the function returns, so
  // the map cannot change while it is counted.
  const auto sessionsOf = [&](const sandbox::Member& member) {
    const auto state = Box().Service.Lock();
    return std::ranges::count_if(state->Sessions, [&](auto& entry) { return entry.second.UserUUID == member.UUID; });
  };
  UseServiceAccount();
  Ok({"whoami"});
  // Counted after whoami has signed the service account in, so that both members have a session
  // that signout could end.
  const auto owners = sessionsOf(Box().Owner);
  const auto robots = sessionsOf(Box().Robot);
  Ok({"signout"});
  EXPECT_EQ(sessionsOf(Box().Owner), owners - 1);
  EXPECT_EQ(sessionsOf(Box().Robot), robots);

  // A saved session that the service has ended is forgotten all the same.
  Env["QX_SESSION_ada"] = Token(Box().Owner);
  // Ends only the owner's sessions at the service, so the robot's count can still be compared with
  // the one taken earlier.
  std::erase_if(Box().Service.Lock()->Sessions, [&](auto& entry) { return entry.second.UserUUID == Box().Owner.UUID; });
  Ok({"signout", "--forget"});
  EXPECT_EQ(Ok({"account", "list"}), "");
  EXPECT_EQ(sessionsOf(Box().Robot), robots);
}

TEST_F(Signin, ForgetNeedsExactlyOneAccountOrAll) {
  // With nothing saved, --all succeeds and prints nothing.
  EXPECT_EQ(Ok({"account", "forget", "--all"}), "");
  Add(Box().Owner, "ada");
  Add(AddBob(), "bob");
  EXPECT_TRUE(Failed(Qx({"account", "forget"}), "you must either provide the '--all' flag or the <account> argument"));
  EXPECT_TRUE(Failed(Qx({"account", "forget", "ada", "--all"}), "are mutually exclusive"));
  EXPECT_TRUE(Failed(Qx({"account", "forget", " "}), "is blank."));
  // The address fits both accounts, so the command refuses and its message names the candidates,
  // bob's email among them.
  EXPECT_TRUE(Failed(Qx({"account", "forget", Box().Service.URL()}), "bob@example.org"));
  // The shorthand is matched without regard to case, and the message shows it as it was saved.
  EXPECT_EQ(Ok({"account", "forget", "ADA"}), "Removed the saved details for \"ada\" from this device.\n");
  EXPECT_EQ(Ok({"account", "forget", "--all"}), "Removed the saved details for \"bob\" from this device.\n");
}

// Every temporary file of qx's own directories, which a finished or killed command must not leave behind.
std::vector<std::string> strayTemporaries(const std::vector<std::string>& directories) {
  std::vector<std::string> strays;
  for (const std::string& directory : directories) {
    // A directory that cannot be read counts as one without files.
    for (const std::string& name : os::ReadDir(directory).value_or({})) {
      if (text::Contains(name, ".tmp-")) strays.push_back(directory + "/" + name);
    }
  }
  return strays;
}

TEST_F(Signin, AccountsAddedAtOnceAllStay) {
  const sandbox::Member& ada = Box().Owner;
  Env["QX_SECRET_KEY"] = ada.SecretKey.String();
  Env["PASSWORD"] = ada.Password;
  // Returns a copy of the set, so the result outlives the hold on the service's state, and the
  // sets from before and after can be compared.
  const auto devices = [&] { return Box().Service.Lock()->UserByEmail(ada.Email)->Devices; };
  const std::set<std::string> before = devices();
  // Fifty commands read, change and write one configuration file at the same time. One that wrote
  // back a copy read before another's change would drop that account. A run that fails names
  // itself on standard error, which is why that must stay empty.
  const Outcome added = Sh(fmt::format(R"sh(
    for i in $(seq 50); do
      (echo "$PASSWORD" | qx account add --address {} --email {} --shorthand "a$i" --signin --raw >/dev/null ||
        echo "run $i failed" >&2) &
    done
    wait)sh",
                                       Box().Service.URL(), ada.Email));
  EXPECT_EQ(added.Err, "");
  const json::Value config = MUST(json::Parse(MUST(os::ReadFile(Home + "/.config/qx/config"))));
  std::vector<std::string> shorthands;
  for (const json::Value& account : config["accounts"].Elements()) shorthands.push_back(account["shorthand"].String());
  // The accounts are saved in whatever order the runs finish, so both lists are sorted. They are
  // sorted as text, which puts a10 before a2 in each.
  std::sort(shorthands.begin(), shorthands.end());
  std::vector<std::string> expected;
  for (int i = 1; i <= 50; ++i) expected.push_back(fmt::format("a{}", i));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(shorthands, expected);
  EXPECT_THAT(Json({"account", "list"}).Elements(), SizeIs(50));
  // All signed in as the one device that the script names, which no file keeps.
  std::set<std::string> registered = devices();
  // What is left after removing the devices known before is what the fifty runs registered.
  for (const std::string& known : before) registered.erase(known);
  EXPECT_THAT(registered, ElementsAre(Env["QX_DEVICE"]));
  EXPECT_EQ(config["device"].String(), "");
}

TEST_F(Signin, AKilledWriteLeavesNoCopyBehind) {
  const sandbox::Member& ada = Box().Owner;
  Add(ada);
  const std::string configDirectory = Home + "/.config/qx";
  const std::string sessions = fmt::format("{}/com.drummalin.qx.{}", Env["TMPDIR"], getuid());
  Env["QX_SECRET_KEY"] = ada.SecretKey.String();
  Env["PASSWORD"] = ada.Password;
  // Each command is killed after a random delay of 0 to 0.599 seconds; padding to three digits
  // turns 45 into 0.045. Forty rounds spread the kills over the whole run, writes included. The
  // closing `true` keeps the last wait, which reports a killed job, from becoming the script's
  // exit code.
  const Outcome killed = Sh(fmt::format(R"sh(
    for i in $(seq 40); do
      echo "$PASSWORD" | qx account add --address {} --email {} --shorthand "k$i" --signin --raw >/dev/null 2>&1 &
      sleep "0.$(printf %03d $((RANDOM % 600)))"
      kill -9 $! 2>/dev/null
      wait $! 2>/dev/null
    done
    true)sh",
                                        Box().Service.URL(), ada.Email));
  ASSERT_EQ(killed.Code, 0) << killed;
  EXPECT_THAT(strayTemporaries({configDirectory, sessions}), IsEmpty());
  // Whatever was killed, the file must still parse, with the account that was added before the
  // loop in first place.
  const json::Value config = MUST(json::Parse(MUST(os::ReadFile(configDirectory + "/config"))));
  EXPECT_EQ(config["accounts"].Elements().front()["shorthand"], "my");

  // What a writer killed between naming its file and renaming it would leave, and what an older qx left.
  os::Process gone = MUST(os::Process::Start({.Args = {"true"}}));
  // The ID of a process that has ended and been waited for, so it belongs to no running writer.
  const int dead = gone.ID();
  MUST(gone.Wait());
  // The name carries its writer's process ID, by which a later writer can tell an abandoned file
  // from one still being written.
  const std::string stale = Root.Write(fmt::format("home/.config/qx/.config.tmp-{}-abcdef", dead), "secret keys");
  // Each writer takes away those of every file of the directory, not only of its own.
  Root.Write(fmt::format("home/.config/qx/.sdk-core-wasm.key.tmp-{}-Abc123", dead), "key");
  // This name holds no process ID, so age has to decide: set back two hours, the file counts as
  // abandoned.
  const std::string old = Root.Write("home/.config/qx/.config.tmp-ABCDEF", "secret keys");
  MUST(os::SetModTime(old, time::Time::Now() - 2h));
  // Carries the ID of this test, which is running, so its writer may still need it. It is the one
  // file that the next Add must leave.
  const std::string running = Root.Write(fmt::format("home/.config/qx/.config.tmp-{}-abcdef", getpid()), "");
  Add(ada, "again");
  EXPECT_THAT(strayTemporaries({configDirectory}), ElementsAre(running));
}

// Whoever holds the lock of the configuration, a stopped command say, a change fails naming it, and a command that only
// reads takes none. A named pipe in place of the configuration is refused rather than waited on.
TEST_F(Signin, AHeldLockOrAPipeInPlaceOfTheConfigurationEndsInAnError) {
  const sandbox::Member& ada = Box().Owner;
  SignIn();
  const std::string config = Home + "/.config/qx/config";
  // Opened without O_CREAT, so it must exist already, left by SignIn. The test then holds the lock
  // for as long as it keeps the file open.
  os::File lock = MUST(os::File::Open(config + ".lock", O_RDWR));
  ASSERT_OK(lock.Lock());
  const time::Stopwatch took;
  const Outcome added = Qx({"account", "add", "--address", Box().Service.URL(), "--email", ada.Email, "--secret-key",
                            ada.SecretKey.String(), "--shorthand", "held", "--signin", "--raw"},
                           ada.Password + "\n");
  EXPECT_TRUE(
      Failed(added, fmt::format("cannot lock {}: another process has held it for 10s", Quote(config + ".lock"))));
  EXPECT_LT(took.Elapsed(), 30s + kSlack);
  // These commands run while the lock is still held, so each would fail or wait if reading took
  // it.
  EXPECT_EQ(Ok({"read", "qx://Production/Database/password"}), "db-s3cret\n");
  EXPECT_THAT(Ok({"vault", "list"}), HasSubstr("Production"));
  EXPECT_THAT(Ok({"item", "get", "Database", "--vault", "Production"}), HasSubstr("Database"));
  ASSERT_OK(lock.Close());

  ASSERT_OK(os::Rename(config, config + ".saved"));
  // Opening a pipe to read from it blocks until someone opens it for writing, and no one does
  // here. A qx that opened its configuration without checking what it is would hang instead of
  // reporting it.
  ASSERT_OK(os::Mkfifo(config));
  EXPECT_TRUE(Failed(Qx({"vault", "list"}), "because it's not a regular file"));
}

TEST_F(Signin, ChangesAreFlushedAndThenTheirDirectory) {
  // Tracing is not permitted on every machine, so it is tried on a harmless command first.
  if (Sh("strace -qq -o /dev/null true").Code != 0) GTEST_SKIP() << "strace cannot trace here";
  const sandbox::Member& ada = Box().Owner;
  Env["QX_SECRET_KEY"] = ada.SecretKey.String();
  Env["PASSWORD"] = ada.Password;
  // The daemon is left untraced once it has started.
  const Outcome traced = Sh(fmt::format(
      R"sh(echo "$PASSWORD" | strace -f -b execve -y -qq -e trace=%file,write,fsync,fdatasync -o trace \
             qx account add --address {} --email {} --shorthand ada --signin --raw >/dev/null && cat trace)sh",
      Box().Service.URL(), ada.Email));
  ASSERT_EQ(traced.Code, 0) << traced;
  const std::string sessions = fmt::format("{}/com.drummalin.qx.{}", Env["TMPDIR"], getuid());
  // Each flushed before it is renamed into place, and its directory after, to outlast a power cut.
  const FileTrace trace(traced.Out, Home);
  // Makes sure that the trace saw both the configuration and a session file being put in place.
  // Without this, an empty list of unsynced files could simply mean that nothing was recorded.
  EXPECT_THAT(trace.Placed(), AllOf(Contains(Home + "/.config/qx/config"), Contains(StartsWith(sessions + "/."))));
  EXPECT_THAT(trace.Unsynced(), IsEmpty());
}

TEST_F(Signin, ATerminalUserIsLedToAFirstAccount) {
  Box();
  Env.erase("QX_DEVICE");
  Terminal terminal(CommandOf({"qx", "account", "get"}));
  terminal.Expect("Do you want to add an account manually now? [Y/n] ");
  // An empty answer takes the default, the capital Y.
  terminal.SendLine("");
  AnswerAccountQuestions(terminal);
  terminal.Expect("Now run 'eval $(qx signin)' to sign in.");
  // The account was added, but the command that was asked for has not run, since the user has yet
  // to sign in. So it ends with 1.
  EXPECT_EQ(terminal.Wait().Code, 1);
  EXPECT_THAT(terminal.Transcript(), testing::AllOf(Not(HasSubstr("[ERROR]")), Not(HasSubstr(Box().Owner.Password))));
  // The device that the first request named is the one that the sign-in saved and registered.
  const std::string device = MUST(json::Parse(MUST(os::ReadFile(Home + "/.config/qx/config"))))["device"].String();
  EXPECT_THAT(HTTP().Requests("POST /api/v2/auth/methods").at(0).Header.Get("QX-User-Agent"),
              HasSubstr("|" + device + "|"));
  EXPECT_THAT(Box().Service.Lock()->UserByEmail(Box().Owner.Email)->Devices, Contains(device));

  // Here the output goes straight to the terminal with no eval to take it, which is the case the
  // notice is for.
  Terminal unevaluated(CommandOf({"qx", "signin"}));
  unevaluated.Expect("Output of 'qx signin' is meant to be executed by your terminal.");
}

TEST_F(Signin, ChoosesAnAccountWhileTheShellCapturesTheOutput) {
  const sandbox::Member bob = AddBob();
  Add(bob, "bob");
  Add(Box().Seed.AddUser("Eve Marsh", "eve@example.org"), "eve");
  // The shell captures standard output, so the menu and the prompt must reach the user through the
  // terminal itself, and only the export may go to eval. whoami then proves that the variable was
  // set.
  const os::Command script = CommandOf({"bash", "-c", R"sh(eval "$(qx signin)"; qx whoami)sh"});

  Terminal first(script);
  first.Expect("Add another account");
  EXPECT_THAT(first.Screen(), testing::AllOf(StartsWith("Select account  [Use arrows"), Not(HasSubstr("?"))));
  // Enter alone takes the entry already selected, which is bob's.
  first.Send(keys::kEnter);
  AnswerSecret(first, "Enter the password for bob@example.org", bob.Password);
  first.Expect(bob.UUID);
  EXPECT_THAT(first.Screen(), Not(HasSubstr("Select account")));

  Terminal another(script);
  another.Expect("Add another account");
  // Neither saved account contains this word, so typing it leads to "Add another account".
  another.SendLine("another");
  AnswerAccountQuestions(another);
  // The password is asked for once: adding the account goes straight on to signing in, and whoami
  // shows the new user.
  another.Expect(Box().Owner.UUID);
}

// A signal that ends qx at a hidden prompt gives the terminal its echo back first, whichever it is.
TEST_F(Signin, ASignalAtThePasswordPromptGivesTheTerminalBack) {
  Add(Box().Owner);
  // By default each of these ends a process, but a process can catch them and act first. SIGKILL
  // could not be in the list, since nothing can run in answer to it.
  for (const int number : {SIGXCPU, SIGPROF, SIGVTALRM, SIGPWR, SIGSEGV, SIGTERM}) {
    SCOPED_TRACE(number);
    if (SanitizerOwns(number)) continue;
    Terminal asked(CommandOf({"qx", "signin", "--raw"}));
    asked.Expect("Enter the password");
    asked.ExpectEchoOff();
    ASSERT_EQ(kill(asked.ID(), number), 0);
    // The wait must report the signal itself, not an exit code. After giving the terminal back qx
    // still has to die of the signal, so that its parent learns the true cause.
    EXPECT_EQ(asked.Wait().Signal, number);
    EXPECT_TRUE(asked.IsRestored()) << asked.Transcript();
  }
  // And so does memory that runs out while the answer is read: one too long to be held without an allocation. A
  // checked build's allocator is not the one that the preload starves.
  if (kSanitized) return;
  // With exec, qx takes the shell's place, so the exit code that Wait reports is qx's own.
  Terminal starved(
      CommandOf({"bash", "-c", fmt::format("STARVE_AFTER=/dev/tty {} exec qx signin --raw", FaultPreload())}));
  starved.Expect("Enter the password");
  starved.SendLine(std::string(64, 'x'));
  EXPECT_EQ(starved.Wait().Code, 1);
  EXPECT_THAT(starved.Transcript(), HasSubstr("out of memory"));
  EXPECT_TRUE(starved.IsRestored());
}

// Ctrl-Z at a hidden prompt gives the shell its terminal as it was; once qx goes on, the echo is off again and the
// question shown again, so what is typed then stays hidden. So too with a stop that comes the moment the echo has gone,
// before the question shows, and with a job started in the background and then brought to the foreground: these show
// the question once.
TEST_F(Signin, APasswordPromptStoppedAndResumedStaysHidden) {
  const sandbox::Member& ada = Box().Owner;
  Add(ada);
  Env["PS1"] = "prompt> ";
  enum Stop { kCtrlZ, kAsTheEchoGoes, kInTheBackground };
  for (const Stop stop : {kCtrlZ, kAsTheEchoGoes, kInTheBackground}) {
    SCOPED_TRACE(stop);
    // An interactive shell has the job control that Ctrl-Z and fg need. Leaving out the startup
    // file keeps the prompt set above, which the steps below wait for.
    Terminal shell(CommandOf({"bash", "--norc", "-i"}));
    shell.Expect("prompt> ");
    if (stop == kCtrlZ) {
      shell.SendLine("qx signin --raw");
      shell.Expect("Enter the password");
      shell.ExpectEchoOff();
      shell.Send(keys::kCtrlZ);
      shell.Expect("Stopped");
    } else if (stop == kAsTheEchoGoes) {
      // The gap between the echo going off and the question showing is too short for a key to be
      // sent into, so the preload brings about the stop from within qx.
      shell.SendLine(fmt::format("STOP_ONCE_HIDDEN=1 {} qx signin --raw", FaultPreload()));
      shell.Expect("Stopped");
    } else {
      // A job in the background that changes the terminal's settings is stopped by the system
      // until it is brought to the foreground, so no question can show before fg.
      shell.SendLine("qx signin --raw &");
    }
    shell.Expect("prompt> ");
    shell.SendLine("fg");
    shell.Expect("Enter the password");
    // Looked at again because the shell sets its own modes, echo included, while the job is
    // stopped. qx has to turn the echo off afresh before the password is typed.
    shell.ExpectEchoOff();
    shell.SendLine(ada.Password);
    shell.Expect("prompt> ");
    // After fg, $? is the exit code of the resumed command. The typed line itself is echoed as
    // "status-$?", so only the shell's answer can match "status-0".
    shell.SendLine("echo status-$?");
    shell.Expect("status-0");
    EXPECT_THAT(shell.Transcript(), Not(HasSubstr(ada.Password)));
    EXPECT_EQ(text::Count(shell.Transcript(), "Enter the password"), stop == kCtrlZ ? 2 : 1) << shell.Transcript();
  }
}

// Once the prompt is done, a stop is the shell's to handle again: Ctrl-Z and fg while qx goes on leave the terminal as
// the shell set it, with its echo.
TEST_F(Signin, AStopAfterThePromptLeavesTheTerminalToTheShell) {
  const sandbox::Member& ada = Box().Owner;
  Add(ada);
  Env["PS1"] = "prompt> ";
  Terminal shell(CommandOf({"bash", "--norc", "-i"}));
  shell.Expect("prompt> ");
  shell.SendLine("qx signin --raw");
  shell.Expect("Enter the password");
  shell.ExpectEchoOff();
  // The sign-in waits on the service once the password is in, so that the stop comes while qx goes on.
  const size_t before = HTTP().Requests().size();
  HTTP().Inject({.Does = sandbox::Fault::kStall});
  shell.SendLine(ada.Password);
  // Waits for up to 10 seconds until qx has sent its request. A Ctrl-Z sent sooner could still
  // meet the prompt, which is the case of the test before this one.
  for (const time::Stopwatch waited; HTTP().Requests().size() == before && waited.Elapsed() < 10s;) {
    std::this_thread::sleep_for(10ms);
  }
  shell.Send(keys::kCtrlZ);
  shell.Expect("Stopped");
  shell.Expect("prompt> ");
  shell.SendLine("fg");
  // The shell prints the command's line when fg resumes it, so the job is on its way again from
  // here.
  shell.Expect("qx signin --raw");
  // A stop handler of the prompt's left in place would set the prompt's mode again as qx goes on.
  std::this_thread::sleep_for(500ms);
  // The shell turned the echo on when it took the terminal back, and it must still be on while the
  // resumed qx runs.
  EXPECT_NE(shell.Settings().c_lflag & ECHO, 0U);
  // The stalled request would keep qx waiting, so Ctrl-C ends it; the prompt that follows shows
  // that the shell has the terminal back.
  shell.Send(keys::kCtrlC);
  shell.Expect("prompt> ");
}

}  // namespace
}  // namespace qx::e2e
