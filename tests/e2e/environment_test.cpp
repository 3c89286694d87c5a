/*
 * Tests the environment commands: named sets of secrets that are created, edited, listed, shared
 * and handed to a child process by qx run. A test signs in as the owner or through a service
 * account, creates an Environment, usually called Staging because Secret() and Dotenv() address
 * that name, and changes it with further commands. A change raises the content version, and qx
 * relies on that number to refuse outdated replies. Box().Service.Lock() opens the stored records
 * to the tests, and HTTP() supplies both the request log and the injected faults.
 */
#include "base/encoding/encoding.h"
#include "base/os/env.h"
#include "base/os/path.h"
#include "base/text/strings.h"
#include "e2e/harness.h"

namespace qx::e2e {
namespace {

class Environments : public QxTest {
 protected:
  // The core is compiled into qx: nothing of it may appear in the user's cache directory.
  Environments() { Env["XDG_CACHE_HOME"] = cache_.Path(); }

  std::string Create(std::string name) { return Json({"environment", "create", name})["id"].String(); }

  // Wraps a subcommand, so that get A becomes environment secret get A --environment Staging. A
  // test needs an Environment of that name first, unless it expects a usage error.
  static Args Secret(Args args) {
    args.insert(args.begin(), {"environment", "secret"});
    args.insert(args.end(), {"--environment", "Staging"});
    return args;
  }

  std::string Dotenv() { return Ok({"environment", "secret", "list", "Staging", "--reveal", "--format=dotenv"}); }

  const TempDir cache_{PrivateParent()};
};

TEST_F(Environments, LiveFromCreateToRunWithoutPlaintextAtTheService) {
  SignIn();
  const std::string id = Create("Draft");
  EXPECT_EQ(Json({"environment", "edit", "Draft", "--name", "Staging"})["content_version"].Int(), 2);
  EXPECT_THAT(Ok({"environments", "ls", "--format=csv"}),
              StartsWith("ID,NAME,CONTENT VERSION,CREATED,UPDATED\n" + id + ",Staging,2,"));

  EXPECT_EQ(Ok(Secret({"create", "API_KEY", "--value", "first", "--format=dotenv"})),
            "API_KEY=[use --reveal to reveal]\n");
  Ok(Secret({"create", "LEVEL", "--value", "verbose", "--concealed=false"}));
  // The value is a reference to a secret in a vault. qx run resolves it for the child, so $DB
  // prints db-s3cret below, and it is masked even though the entry itself is not concealed.
  Ok(Secret({"create", "DB", "--value", "qx://Production/Database/password", "--concealed=false"}));
  EXPECT_EQ(
      Json(Secret({"edit", "API_KEY", "--name", "TOKEN", "--value", "tok-hunter2", "--reveal"}))["value"].String(),
      "tok-hunter2");
  EXPECT_THAT(Ok(Secret({"get", "TOKEN"})), HasSubstr("[use --reveal to reveal]"));
  EXPECT_THAT(Sh("qx environment get Staging --format=json | qx environment secret list - --format=dotenv").Out,
              StartsWith("TOKEN=[use --reveal to reveal]\nLEVEL=verbose\n"));
  const Outcome read = Qx({"environment", "read", id});
  EXPECT_EQ(read.Out, Dotenv());
  EXPECT_THAT(read.Err, HasSubstr("'qx environment read' is deprecated."));

  const std::string other = Create("Other");
  Ok({"environment", "secret", "create", "LEVEL", "--environment", other, "--value", "quiet", "--concealed=false"});
  Env["TOKEN"] = "from the shell";
  const std::string print = "echo $TOKEN $LEVEL $DB";
  EXPECT_EQ(Ok({"run", "--environment", id, "--", "sh", "-c", print}),
            "<concealed by Torvane> verbose <concealed by Torvane>\n");
  // Where both define LEVEL, the Environment named later wins: quiet replaces verbose.
  EXPECT_EQ(Ok({"run", "--environment", id + "," + other, "--no-masking", "--", "sh", "-c", print}),
            "tok-hunter2 quiet db-s3cret\n");
  EXPECT_TRUE(Failed(Qx({"run", "--environment", "Staging", "--", "true"}), "failed to retrieve environment secrets"));

  // Gathers what the service could read: the addresses, the bodies as it opens them and their data
  // members decoded. Checking the raw requests alone would prove little, since names could hide in
  // the encoding.
  std::string seen;
  for (const sandbox::Request& request : HTTP().Requests()) {
    if (!text::Contains(request.Target.Path, "environments")) continue;
    seen += request.Target.String();
    if (request.Body.empty()) continue;
    const json::Value body = MUST(Box().Service.OpenBody(request));
    seen += json::Encode(body);
    for (const auto& [key, member] : body.Members()) seen += MUST(base64::RawURLDecode(member["data"].String()));
  }
  // Shows that the bodies were really opened and collected; otherwise the searches below would
  // pass on an empty string.
  EXPECT_THAT(seen, HasSubstr("encSecrets"));
  for (const char* plain : {"Draft", "Staging", "API_KEY", "TOKEN", "tok-hunter2", "verbose"}) {
    EXPECT_FALSE(text::Contains(seen, plain)) << plain;
  }

  EXPECT_EQ(Ok(Secret({"rm", "DB"})), "");
  EXPECT_EQ(Dotenv(), "TOKEN=tok-hunter2\nLEVEL=verbose\n");
  EXPECT_EQ(Sh("qx environment list --format=json | qx environment delete - && qx environment ls --format=json").Out,
            "[]\n");
}

TEST_F(Environments, RefuseBadUsageBeforeSigningIn) {
  // No account is signed in here, so a case passes if qx reports the wrong usage before it looks
  // for a session.
  const struct {
    Args Words;
    const char* Message;
    const char* Input = "";
  } cases[] = {
      {{"environment", "create", " x"}, "can't start or end with spaces"},
      {{"environment", "create", "-"}, R"(or as piped JSON {"name": "..."}.)", R"({"id":"x"})"},
      {{"environment", "get", " "}, "either the <environmentID> or <environmentName>"},
      {{"environment", "edit", "x"}, "Nothing to change. Use the '--name' flag."},
      {{"environment", "secret", "delete", "A"}, "with the '--environment' flag"},
      {Secret({"create", "A B"}), "can't contain spaces"},
      {Secret({"create", "1A"}), "A secret's name must start with a letter or underscore"},
      {Secret({"create", "A", "B"}), "second argument must be '-'"},
      {Secret({"create", "A", "-"}), "none was piped"},
      {Secret({"edit", "A", "-", "--value=x"}), "Expected a JSON object on stdin", "[]"},
      {Secret({"edit", "A"}), "Nothing to change"},
      {Secret({"edit", "A"}), "name can't be empty", R"({"name":""})"},
      {Secret({"get", "-"}), "You must specify the secret with the <secretName> argument"},
  };
  for (const auto& test : cases) EXPECT_TRUE(Failed(Qx(test.Words, test.Input), test.Message));
  // Input that cannot be used may still hold a secret. The error describes the expected form and
  // must not repeat any of what was piped.
  for (const char* input : {"hunter2\nhunter3\n", R"({"value": "hunter2)", R"({"value": hunter2})", "[null]",
                            R"(["hunter2"])", R"({"value": "hunter2", "concealed": "no"})"}) {
    const Outcome outcome = Qx(Secret({"create", "A", "-"}), input);
    EXPECT_TRUE(Failed(outcome, "Expected a JSON object on stdin"));
    EXPECT_THAT(outcome.Err, AllOf(HasSubstr("Usage:"), Not(HasSubstr("hunter")))) << input;
  }
  Env["QX_CONNECT_HOST"] = Env["QX_CONNECT_TOKEN"] = "x";
  EXPECT_TRUE(Failed(Qx({"run", "--environment", "x", "--", "true"}), "not supported with Zivizer"));
}

TEST_F(Environments, KeepEveryValueExactAndEveryWrite) {
  UseServiceAccount();
  Create("Staging");
  // Mixes what encoders treat specially: quotes, a backslash, control characters, U+2028 and a
  // character beyond 16 bits, followed by more text than a 64 KiB pipe buffer holds.
  const std::string awkward = "a\"b\\c\n\t\x01<é>\u2028😀 " + std::string(100'000, 'x');
  const std::string piped = json::Encode(json::Object{{"name", "IGNORED"}, {"value", awkward}, {"concealed", false}});
  // The argument A beats the piped name IGNORED, and the --concealed flag beats the piped false.
  EXPECT_TRUE(Json(Secret({"create", "A", "-", "--concealed"}), piped)["concealed"].Bool());
  EXPECT_EQ(Json(Secret({"get", "-", "--reveal"}), R"({"name":"A"})")["value"].String(), awkward);
  EXPECT_TRUE(Failed(Qx(Secret({"edit", "A", "--value", "\xff"})), "isn't valid UTF-8"));
  EXPECT_TRUE(Failed(Qx(Secret({"edit", "A", "-"}), "{\"value\": \"\xff\"}"), "isn't valid UTF-8"));
  Ok(Secret({"edit", "A", "--value="}));
  Ok(Secret({"create", "B", "--value=1"}), "two lines\nthat are not JSON\n");
  EXPECT_EQ(Dotenv(), "A=\nB=1\n");
  // Each element writes the one secret that the argument names, over what the element before it gave.
  Ok(Secret({"edit", "A", "-"}), R"({"value": "2"} {})");
  EXPECT_EQ(Dotenv(), "A=2\nB=1\n");

  EXPECT_TRUE(Failed(Qx(Secret({"create", "A"})), R"(already has a secret named "A")"));
  EXPECT_TRUE(Failed(Qx(Secret({"edit", "B", "--name", "A"})), R"(already has a secret named "A")"));
  EXPECT_TRUE(Failed(Qx(Secret({"get", "a"})), R"(has no secret named "a")"));

  // Eight processes change the same Environment at once. A write based on outdated content would
  // drop a neighbour's secret; A and B plus eight make ten lines.
  EXPECT_EQ(Sh("seq 8 | xargs -P8 -I{} qx environment secret create P{} --environment Staging").Code, 0);
  EXPECT_THAT(text::Lines(Dotenv()), SizeIs(10));

  // Names need not be unique, so deleting by a shared name is refused, and the message gives the
  // ID of the twin.
  const std::string twin = Create("Staging");
  EXPECT_TRUE(Failed(Qx({"environment", "delete", "Staging"}), twin));
}

TEST_F(Environments, OpenWhatIsSharedAndRefuseWhatIsSwapped) {
  SignIn();
  const std::string id = Create("Staging");
  const std::string other = Create("Other");
  Ok(Secret({"create", "A", "--value=1"}));
  UseServiceAccount();
  EXPECT_TRUE(Failed(Qx({"environment", "read", id}), "no Environment has the ID"));
  {
    // The block ends the lock before the next command, which the service must be free to answer.
    // Sharing is done by hand: the owner's copy of the key is decrypted and encrypted again for
    // the service account, under its own UUID.
    const auto state = Box().Service.Lock();
    auto& keys = state->Environments.at(id).Keys;
    const std::string key = MUST(Box().Owner.Keyset.DecryptV1(keys.at(Box().Owner.UUID)));
    keys[Box().Robot.UUID] = MUST(Box().Robot.Keyset.EncryptV1(key));
  }
  EXPECT_EQ(Dotenv(), "A=1\n");

  Box().Service.Lock()->Sessions.clear();
  EXPECT_EQ(Dotenv(), "A=1\n") << "a service account signs in again";
  {
    const auto state = Box().Service.Lock();
    // Puts the whole record of one Environment under the ID of the other. Its key still belongs to
    // the first, and that is how qx notices the swap.
    state->Environments.at(other) = state->Environments.at(id);
  }
  EXPECT_TRUE(Failed(Qx({"environment", "read", other}), "its key belongs to another"));
}

// A proxy that gives an earlier reply again: no read takes an Environment older than what the process has seen of it,
// the listing included, and no write that such a reply answers is reported done.
TEST_F(Environments, AReplyMustBeTheOneAskedForAndNoOlder) {
  using sandbox::Fault;
  SignIn();
  const std::string id = Create("Staging");
  const std::string other = Create("Other");
  // Creation gives content version 1, this secret 2 and the edit below 3. The get in between
  // leaves a reply with version 2 in the log, which the replay then serves where 3 is known.
  Ok(Secret({"create", "API_KEY", "--value", "old"}));
  EXPECT_EQ(Json(Secret({"get", "API_KEY", "--reveal"}))["value"].String(), "old");
  Ok(Secret({"edit", "API_KEY", "--value", "new"}));
  Ok({"environment", "read", other});

  HTTP().Inject({.Route = "GET /api/v1/environments/" + id, .Does = Fault::kReplay, .Times = Fault::kAlways});
  const Args reads[] = {
      Secret({"get", "API_KEY", "--reveal"}),
      {"run", "--environment", id, "--no-masking", "--", "printenv", "API_KEY"},
      {"environment", "get", "Staging"},
      {"environment", "read", id},
      Secret({"edit", "API_KEY", "--value", "newer"}),
  };
  for (const Args& args : reads) {
    const Outcome outcome = Qx(args);
    EXPECT_TRUE(Failed(outcome, "the service answered with an older version of Environment " + id +
                                    ": its content version is 2, where 3 is known"))
        << args[1];
    EXPECT_EQ(outcome.Out, "") << args[1];
  }
  HTTP().ClearFaults();
  // The listing too: once this process has written a newer version, the listing from before is no answer.
  HTTP().Inject({.Route = "GET /api/v1/environments", .Does = Fault::kReplay, .Times = Fault::kAlways});
  // The secret itself is written, as version 4, while the replayed listing still says 3. The
  // command fails on that instead of printing a result from older content.
  const Outcome listed = Qx(Secret({"create", "SEEN", "--value", "1", "--reveal"}));
  EXPECT_TRUE(Failed(listed, "older version of Environment " + id + ": its content version is 3, where 4 is known"));
  EXPECT_EQ(listed.Out, "");
  HTTP().ClearFaults();
  // Brings the version to 5, and its reply is the one replayed for the writes below. A change
  // based on 5 must be answered with a higher number, so 5 is refused.
  Ok(Secret({"delete", "SEEN"}));
  HTTP().Inject({.Route = "GET /api/v1/environments/" + id,
                 .Does = Fault::kReplay,
                 .Replays = "GET /api/v1/environments/" + other,
                 .Times = Fault::kAlways});
  EXPECT_TRUE(Failed(Qx({"environment", "read", id}), "its key belongs to another"));
  HTTP().ClearFaults();

  HTTP().Inject({.Route = "PUT /api/v1/environments/*", .Does = Fault::kReplay, .Times = Fault::kAlways});
  const Args writes[] = {
      Secret({"edit", "API_KEY", "--value", "newer"}),
      Secret({"create", "LEVEL", "--value", "1"}),
      Secret({"delete", "API_KEY"}),
      {"environment", "edit", "Staging", "--name", "Renamed"},
  };
  for (const Args& args : writes) {
    const Outcome outcome = Qx(args);
    EXPECT_TRUE(Failed(outcome, "the service answered the change of Environment " + id +
                                    " with content version 5, where the change was based on 5 (the request may "
                                    "have taken effect)"))
        << args[2];
    EXPECT_EQ(outcome.Out, "") << args[2];
  }
  HTTP().ClearFaults();
  // The latest creation was that of Other, so its reply now answers a change of Staging, and the
  // mismatched ID gives it away.
  HTTP().Inject({.Route = "PUT /api/v1/environments/*",
                 .Does = Fault::kReplay,
                 .Replays = "POST /api/v1/environments",
                 .Times = Fault::kAlways});
  EXPECT_TRUE(Failed(Qx(Secret({"create", "LEVEL", "--value", "1"})), "with Environment \"" + other + "\""));
  HTTP().ClearFaults();
  HTTP().Inject({.Route = "POST /api/v1/environments", .Does = Fault::kReplay});
  const Outcome created = Qx({"environment", "create", "Third"});
  EXPECT_TRUE(Failed(created, "the service answered the creation of Environment "));
  EXPECT_TRUE(Failed(created, "(the request may have taken effect)"));
  EXPECT_EQ(created.Out, "");

  // The replayed writes did not reach the store in this sandbox, so the state before them stands.
  // qx cannot know this, hence the wording that a request may have taken effect.
  EXPECT_EQ(Dotenv(), "API_KEY=new\n");
  EXPECT_THAT(Ok({"environment", "list"}), Not(HasSubstr("Third")));
}

TEST_F(Environments, WorkThroughTheDesktopApp) {
  UseDesktopApp();
  const std::string id = Create("Staging");
  Ok(Secret({"create", "A", "--value=1"}));
  EXPECT_EQ(Ok({"run", "--environment", id, "--no-masking", "--", "printenv", "A"}), "1\n");
}

TEST_F(Environments, ReportTheServicesFailures) {
  SignIn();
  // A success status is not enough: plain, well-formed JSON under 200 is refused in the same words
  // as a corrupted body.
  const std::pair<sandbox::Fault, const char*> faults[] = {
      {{.Reply = {401}}, "the session has expired"},
      {{.Reply = {429}}, "too many requests"},
      {{.Reply = {500}}, "status 500"},
      {{.Reply = {200, R"({"environments":[]})"}}, "can't read the server's reply"},
      {{.Does = sandbox::Fault::kCorrupt}, "can't read the server's reply"},
      {{.Does = sandbox::Fault::kTruncate}, "error sending request"},
  };
  for (const auto& [fault, message] : faults) {
    HTTP().Inject(fault);
    EXPECT_TRUE(Failed(Qx({"environment", "list"}), message));
  }
}

TEST_F(Environments, TheCoreReachesNoHostOutsideTheList) {
  // The part of the token after the first underscore is base64url text that contains the service's
  // host. Rewriting the host makes qx contact 127.0.0.1.
  const std::string credentials = MUST(base64::RawURLDecode(text::Cut(Box().Robot.Token, "_").After));
  UseServiceAccount("qxs_" + base64::RawURLEncode(text::ReplaceAll(credentials, sandbox::kServiceHost, "127.0.0.1")));
  // Ordinary reads accept that host; the core, which handles Environments, has a list of its own
  // and stops before a request is sent.
  EXPECT_EQ(Ok({"read", "qx://Production/Database/password"}), "db-s3cret\n");
  EXPECT_TRUE(Failed(Qx({"environment", "list"}), R"(HTTP request to "127.0.0.1" is not allowed)"));
  EXPECT_THAT(HTTP().Requests("GET /api/v1/environments"), IsEmpty());
}

// The core is part of qx: loaded early or late, it leaves nothing in the user's cache directory, and neither does a run
// whose child fails, which ends the process without the usual exit steps.
TEST_F(Environments, TheCoreNeedsNoCacheAndLoadsLateAsWellAsEarly) {
  UseServiceAccount();
  const std::string id = Create("Staging");
  EXPECT_EQ(Qx({"run", "--environment", id, "--", "sh", "-c", "exit 7"}).Code, 7);

  const Outcome early = Qx({"environment", "list", "--debug"});
  EXPECT_THAT(early.Err, AllOf(HasSubstr("WASM core loaded from compilation cache"), HasSubstr("core prewarmed")));
  // Even the value 0 disables the early start, as the presence of the variable decides.
  Env["QX_SDK_DISABLE_PREWARM"] = "0";
  const Outcome late = Qx({"environment", "list", "--debug"});
  EXPECT_THAT(late.Out, HasSubstr("Staging"));
  EXPECT_THAT(late.Err,
              AllOf(HasSubstr("core prewarm disabled by"), HasSubstr("WASM core loaded from compilation cache")));
  // Both loads reported a compilation cache, yet the user's cache directory has no entry for it,
  // so that cache does not live there.
  EXPECT_FALSE(os::Exists(cache_ / "torvane"));
}

}  // namespace
}  // namespace qx::e2e
