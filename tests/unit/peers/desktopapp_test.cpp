/*
 * Checks the messages exchanged with the desktop app and the connection that carries them. The
 * message tests decode, encode and validate records without a socket. The connection tests point
 * XDG_RUNTIME_DIR at a temporary directory, put a listener on the socket path derived from it, and
 * then connect, so the variable has to be set before the path is asked for. One of them forks a
 * process under another user and needs root.
 */
#include <sys/wait.h>
#include <unistd.h>

#include "base/os/socket.h"
#include "peers/desktopapp/ipc/connection.h"
#include "records/constraints/validator.h"
#include "sandbox/desktop/app.h"
#include "support/testing.h"

namespace qx::proto {
namespace {

const std::string kID(26, 'a');

// Starts a new validator for each record, so problems do not carry over. The result is empty for a
// valid record and otherwise joins the problems with ", ", in the order in which they were found.
std::string problemsOf(const auto& record) {
  constraints::Validator validator;
  const bool valid = validator.Validate(record);
  EXPECT_EQ(valid, validator.Ok());
  return validator.String();
}

TEST(DesktopAppMessages, UnionsKeepWhatTheyRead) {
  for (const std::string_view text : {
           R"({"callbackId":1,"invocation":{"type":"Lock"}})",
           R"({"callbackId":2,"invocation":{"type":"NotYetInvented","content":{"a":[1]}}})",
           R"({"callbackId":3,"clientInfo":{"pid":7,"session":{"type":"Cli","content":{"type":"Tty","content":)"
           R"({"session_id":1,"session_start_time":2}}}},"invocation":{"type":"NmShowWarning","content":"x"}})",
       }) {
    // Compares the text itself, so the order of members must survive too, and so must the content
    // of a type that is not known.
    EXPECT_EQ(json::Encode(MUST(json::Decode<NmhRequest>(text))), text);
  }
  // A type that needs content is refused if the content is absent, null or not an object. Type
  // names must match in letter case, so "lock" is not "Lock".
  for (const char* text : {R"({"type":"NmEditItem"})", R"({"type":"NmEditItem","content":null})",
                           R"({"type":"NmEditItem","content":1})", R"({"type":"lock"})", "null", "[]"}) {
    EXPECT_FALSE(json::Decode<NmInvocation>(text).ok()) << text;
  }

  // The content comes before the type that says how to read it, and holds an unknown member, which
  // is passed over.
  const auto view = MUST(json::Decode<NmInvocation>(R"({"content":{"itemUuid":"i","new":1},"type":"NmViewItem"})"));
  EXPECT_EQ(view.NmViewItem()->ItemUUID, "i");
  EXPECT_EQ(view.NmCreateItem(), nullptr);
}

TEST(DesktopAppMessages, AnUnlockedAccountIsValidated) {
  using Account = NmFullAccountDetails;
  // K has 43 characters because 32 bytes, the size of an A256GCM key, take that many in base64
  // without padding. The cases below make it 42 and 44.
  const Account good{.Details = {.AccountUUID = kID, .Email = "ada@acme.example", .UserUUID = kID},
                     .SecretKey = crypto::GenerateSecretKey("A3").String(),
                     .MUK = {.Kty = "oct", .KID = "mp", .Alg = "A256GCM", .K = std::string(43, 'A')},
                     .SRPX = "abC"};
  EXPECT_EQ(problemsOf(good), "");

  const std::pair<void (*)(Account&), std::string_view> cases[] = {
      {[](Account& a) { a.MUK.K->pop_back(); }, "MUK: invalid K length"},
      {[](Account& a) { a.MUK.K->push_back('A'); }, "MUK: invalid K length"},
      {[](Account& a) { a.MUK = {}; }, "JWK: K not set, JWK: algorithm not set, MUK: key type not set"},
      {[](Account& a) { a.MUK.KID = "x", a.MUK.KeyOps = {{"encrypt"}}; }, "MUK: wrong KID, missing decrypt key op"},
      {[](Account& a) { a.SRPX = std::string(66, 'f'); }, "SRP-x unsupported length: 66"},
      {[](Account& a) { a.SRPX = ""; }, "SRP-x unsupported length: 0"},
      {[](Account& a) { a.SecretKey.reset(), a.SRPX = "xyz"; },
       "SRP-x can only be set in combination with secret key, SRP-x contains non-hexadecimal characters"},
  };
  for (const auto& [spoil, problems] : cases) {
    // Spoils a fresh copy, so that a case shows its own problems and not those of the cases before
    // it.
    Account account = good;
    spoil(account);
    EXPECT_EQ(problemsOf(account), problems);
  }
}

TEST(DesktopAppMessages, ADelegatedSessionIsValidated) {
  NmDelegatedSession session{kID, {.Kty = "oct", .KID = kID, .Alg = "A128GCM", .K = "AA"}, ""};
  EXPECT_EQ(problemsOf(session), "session key: wrong key algorithm");
  // With the ID one letter short, the algorithm is no longer reported; another problem takes its
  // place ahead of the notifier's.
  session.SessionID.pop_back();
  session.Notifier = "%";
  EXPECT_THAT(problemsOf(session), AllOf(Not(HasSubstr("algorithm")), HasSubstr(", invalid notifier URL: ")));
}

// A late answer must never be taken for the reply to the next request.
TEST(DesktopAppConnection, IsClosedOnceAWaitRunsOut) {
  const TempDir runtime;
  const ScopedEnv variable("XDG_RUNTIME_DIR", runtime.Path());
  sandbox::DesktopApp app(runtime.Path());
  // Leaves the authorization request without an answer, so the wait below can only end by its 20
  // ms limit.
  app.Misbehave("NmRequestAuthorization", {});

  ipc::Connection connection(MUST(os::DialUnix(ipc::SocketPath())));
  EXPECT_OK(connection.RequestAccounts());
  EXPECT_TRUE(connection.WaitForAuthorization(kID, 20ms).error().Is(task::ErrDeadlineExceeded));
  // The write itself fails because the timed-out wait closed the connection; the same request went
  // through before it.
  EXPECT_TRUE(FailsWith(connection.RequestAccounts(), "write: "));
}

// It would be handed our device's details, and could lend us a session on a service of its choosing.
TEST(DesktopAppConnection, IsRefusedWhenAnotherUserListens) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can become another user";
  const TempDir runtime;
  // The child gives up root before it creates the socket, so other users must be able to write to
  // this directory.
  ASSERT_OK(os::Chmod(runtime.Path(), 0777));
  const ScopedEnv variable("XDG_RUNTIME_DIR", runtime.Path());
  const std::string path = ipc::SocketPath();
  // Carries one byte from the child once it listens. Without that wait, the dial could come before
  // the socket exists and fail for the wrong reason.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);

  const pid_t stranger = fork();
  if (stranger == 0) {
    // The child leaves by _exit, or waits to be killed, so it never runs the destructors and test
    // code that it shares with its parent.
    if (setuid(65534) != 0) _exit(1);
    const Result<os::File> listener = os::ListenUnix(path);
    if (!listener) _exit(1);
    const char byte = 1;
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    pause();
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  EXPECT_TRUE(FailsWith(ipc::Dial(task::Context().WithTimeout(5s)),
                        "the other end of the desktop app's socket belongs to user 65534"));
  // The child listens until it is killed, so this has to follow the dial; waitpid then reaps it.
  kill(stranger, SIGKILL);
  waitpid(stranger, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
}  // namespace qx::proto
