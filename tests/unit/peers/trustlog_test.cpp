/*
 * Exercises the trust log from the plugin host up to the controller that enables the log for an
 * account. The host tests load a small module that echoes its input, which lets a test choose what
 * the module appears to say. The module tests run clients against a service that stores whatever
 * it is sent, so a refusal must come from the client's side. A client resumes from a bookmark that
 * names the last entry it accepted, and the controller tests check how bookmarks are stored and
 * what enabling writes to the log.
 */
#include "base/encoding/encoding.h"
#include "base/os/file.h"
#include "base/text/strings.h"
#include "peers/trustlog/bookmarks.h"
#include "peers/trustlog/client.h"
#include "peers/trustlog/controller.h"
#include "records/model/session.h"
#include "sandbox/sandbox.h"
#include "security/keygen/keygen.h"
#include "unit/velmo/machine.h"
#include "velmo/api/keysets.h"
#include "velmo/auth/refreshers.h"

namespace qx::trustlog {
namespace {

namespace action = api::trustlog_action;

// A module whose exports give their input as output, after a request where the name says so.
std::string echoModule() {
  // Builds the module from text with wat2wasm, which has to be installed. "request" and "send"
  // return what the host answered, while "request, then echo" throws that answer away and returns
  // the input.
  return Shell("wat2wasm - --output=-", R"wat((module
    (import "kernel" "input" (func $input (result i64)))
    (import "kernel" "set_output" (func $output (param i64)))
    (import "trustlog" "http_call" (func $http (param i64) (result i64)))
    (import "trustlog" "send" (func $send (param i64) (result i64)))
    (func $echo (export "echo") (call $output (call $input)))
    (func (export "request, then echo") (drop (call $http (call $input))) (call $echo))
    (func (export "request") (call $output (call $http (call $input))))
    (func (export "send") (call $output (call $send (call $input))))
    (func (export "trap") unreachable)))wat");
}

TEST(TrustLogHost, TurnsOutputsIntoErrors) {
  const auto offline = [](auto&&...) -> Result<http::Response> { return Fail("offline"); };
  // One plugin serves the whole table, so the cases also show that nothing is left over between
  // calls: the plain echo of a transport error follows a failed request and still has no cause.
  const auto plugin = MUST(Plugin::New(echoModule(), {.Transport = offline}));
  const struct {
    const char *Export, *Output, *Message, *Cause;
  } cases[] = {
      {"trap", "", "[internal]: plugin call trap failed", "wasm error: unreachable executed"},
      {"echo", "", "[version_incompatible]: failed to parse echo response", ""},
      {"echo", R"({"error":{}})", "[version_incompatible]: invalid echo error response", ""},
      {"request, then echo", R"({"error":{"code":"transport","context":"c"}})", "[transport]: c", "offline"},
      {"echo", R"({"error":{"code":"transport","context":"c"}})", "[transport]: c", ""},
      {"request, then echo", R"({"error":{"code":"http","context":"c","http":{"status":403}}})", "HTTP 403: c", ""},
  };
  // What goes in comes out as the module's output, so the table's text is what the host has to
  // parse. The request's own failure, "offline", becomes the cause only when the module reports a
  // transport error after a request in the same call.
  for (const auto& test : cases) {
    const auto output = plugin->CallRaw(test.Export, test.Output);
    ASSERT_TRUE(FailsWith(output, test.Message));
    EXPECT_EQ(output.error().Cause() ? output.error().Cause()->Message() : "", test.Cause);
  }
  // Without a transport, a request from the module is an internal error.
  EXPECT_TRUE(FailsWith(MUST(Plugin::New(echoModule(), {}))->CallRaw("request", "{}"), "[internal]"));
}

TEST(TrustLogError, ShowsItsCodesInOrderAndNoBodyOrMessage) {
  Error error;
  error.Code = "http";
  error.Context = "c";
  EXPECT_EQ(error.JSON(), R"({"code":"http","context":"c"})");
  // Body, headers and message can hold secrets, so the text below shows the status and the code
  // but none of these.
  error.HTTP = HTTPError{.Status = 403, .Body = "secret body", .Headers = {{"X-Token", "secret"}}};
  error.RPC = ConnectError{.Code = 7, .Message = "secret message"};
  EXPECT_EQ(error.JSON(), R"({"code":"http","context":"c","http":{"status":403},"connect":{"code":7}})");
}

TEST(TrustLogHost, AnswersInTheModulesForms) {
  // Sends the request's body and headers back as the answer, so that one call shows both
  // directions.
  const auto mirror = [](auto, auto, std::string body, const http::Headers& headers) {
    return http::Response{404, headers, body};
  };
  const auto plugin = MUST(Plugin::New(echoModule(), {.Transport = mirror}));
  // The request carries its body as JSON and the answer carries it in base64: "WzFd" is the three
  // characters "[1]". Header names are put in canonical case, and the repeated header keeps both
  // values in order.
  EXPECT_EQ(MUST(plugin->CallRaw("request", R"({"body":[1],"headers":[["x-a","1"],["X-A","2"]]})")),
            R"({"status":404,"body":"WzFd","headers":[["X-A","1"],["X-A","2"]]})");

  const std::pair<Result<std::string>, const char*> outcomes[] = {
      {std::string("null"), R"({"type":"success","body":null,"headers":[]})"},
      {Fail("sending: {}", qx::Error(request::HTTPSendError({.StatusCode = 409, .Body = "no"}))),
       R"({"type":"http_error","status":409,"http_body":"bm8=","headers":[]})"},
      {RPCStatusError(), R"({"type":"connect_error","code":2,"headers":[]})"},
      {Fail("offline"), R"({"type":"other_error","headers":[]})"},
  };
  // The HTTP error is found even inside another error, and "bm8=" is its body "no". A plain
  // failure is passed on as other_error without its text.
  for (const auto& outcome : outcomes) {
    // The function refers to the outcome of this round, so it is replaced in each round before the
    // module is called.
    plugin->OnSend = [&](const Payload&) { return outcome.first; };
    EXPECT_EQ(MUST(plugin->CallRaw("send", "{}")), outcome.second);
  }
}

// A service that takes any entry, so that the module's own checks are all that stands.
struct CredulousService {
  // The client writes its bookmark into the caller's string and reads its entries from this
  // service, so both must outlive it.
  std::unique_ptr<Client> Open(std::string user, const crypto::ECDSAPrivateKey& key, std::string& bookmark) {
    ClientOptions options{.AccountUUID = "ACME", .UserUUID = std::move(user), .SigningKey = key.JWK()};
    options.OnNewSigningKey = [](auto&) { return Status(); };
    // An empty string stands for no bookmark at all, which makes the client read the log from its
    // beginning.
    options.Storage = {[&](auto) { return bookmark.empty() ? std::nullopt : std::optional(bookmark); },
                       [&](auto, auto written) { return bookmark = written, Status(); }};
    options.Transport = [this](auto, std::string_view endpoint, auto&&...) {
      // Takes the first wanted entry from the number behind "=" in the endpoint, counted from 1; a
      // missing number or 0 means 1. With two entries, 2 serves the second alone, and 3 or more
      // serves an empty list and not a range past the end.
      const size_t from = std::max<size_t>(text::ParseUint(text::Cut(endpoint, "=").After).value_or(1), 1);
      const json::Array served(Entries.begin() + std::min(from - 1, Entries.size()), Entries.end());
      return http::Response{.StatusCode = 200, .Body = json::Encode(json::Object{{"entries", served}})};
    };
    return MUST(NewClient(options));
  }

  Status Send(Client& client, api::TrustLogAction change = action::RemoveGroup{"g"}) {
    // Stores the entry unread and reports success, so sending fails here only if the client itself
    // refuses.
    return client.Send({change}, [&](std::string_view entry) { return Entries.emplace_back(entry), Status(); });
  }

  std::vector<std::string> Entries;
};

// Ada writes two honest entries, which leaves her bookmark at entry 2. Each log below is then
// offered to a client that resumes from there and has to judge what follows.
TEST(TrustLogModule, RefusesALogThatWasTamperedWith) {
  const auto adaKey = MUST(crypto::ECDSAPrivateKey::Generate("a"));
  const auto bobKey = MUST(crypto::ECDSAPrivateKey::Generate("b"));
  CredulousService service;
  std::string bookmark;
  const auto ada = service.Open("ADA", adaKey, bookmark);
  MUST(service.Send(*ada, action::AddUser{.UUID = "BOB", .IdentityKey = bobKey.JWK().Public()}));
  MUST(service.Send(*ada, action::RemoveUser{"EVE"}));
  const std::vector<std::string> honest = service.Entries;

  // Makes the payload of a proper third entry: its number follows on, and its previous hash is
  // that of the bookmarked entry. The author and the key it names are given apart, so that they
  // can disagree.
  const auto payloadOf = [&](const char* author, const auto& named, int number = 3) {
    return json::Encode(json::Object{{"account", "ACME"},
                                     {"number", number},
                                     {"previous", MUST(json::Parse(bookmark))["hash"]},
                                     {"author", author},
                                     {"authorKey", json::ToValue(named.JWK().Public())}});
  };
  // Puts the signed payload behind the two honest entries. The signing key is independent of the
  // key named inside, and the payload is signed exactly as spelt, repeated members included.
  const auto signedText = [&](const crypto::ECDSAPrivateKey& key, const std::string& payload) {
    return std::vector{honest[0], honest[1], MUST(key.SignRaw(payload)).CompactSerialize()};
  };
  const auto signedBy = [&](const char* author, const crypto::ECDSAPrivateKey& key, const auto& named, int number = 3) {
    return signedText(key, payloadOf(author, named, number));
  };
  // Bob's name and point, then Eve's point under the same names, signed by Eve: one reader would check Bob and verify
  // with Eve's key.
  const auto eveKey = MUST(crypto::ECDSAPrivateKey::Generate("b"));
  const json::Value evePoint = json::ToValue(eveKey.JWK().Public());
  std::string twoPoints = payloadOf("BOB", bobKey);
  // The first closing brace after "authorKey" ends the key object, so Eve's x and y land inside
  // it, behind Bob's.
  twoPoints.insert(twoPoints.find('}', twoPoints.find(R"("authorKey")")),
                   fmt::format(R"(,"x":{},"y":{})", json::Encode(evePoint["x"]), json::Encode(evePoint["y"])));
  // Eve's y right after Bob's, which a reader that compares a name only with those before the one just read misses.
  std::string sideBySide = payloadOf("BOB", bobKey);
  const size_t bobY = sideBySide.find(R"("y":")", sideBySide.find(R"("authorKey")"));
  // The text searched for is five characters long, so bobY + 5 is where Bob's value begins. The
  // next quote ends it, and Eve's y goes in directly after that.
  sideBySide.insert(sideBySide.find('"', bobY + 5) + 1, fmt::format(R"(,"y":{})", json::Encode(evePoint["y"])));
  std::string twoAuthors = payloadOf("BOB", bobKey);
  // Position 1 is just behind the opening brace, so EVE comes before the author that the payload
  // already names.
  twoAuthors.insert(1, R"("author":"EVE",)");
  // Past a few members, names are looked up another way; the repeat is found there too.
  std::string manyNames = payloadOf("BOB", bobKey);
  std::string extra;
  // Adds m0 to m39 ahead of "kid" in the key, and then m33 once more.
  for (int i = 0; i < 40; ++i) extra += fmt::format(R"("m{}":{},)", i, i);
  manyNames.insert(manyNames.find(R"("kid")"), extra + R"("m33":0,)");
  // The entry's first name again, once its names are looked up that other way.
  std::string firstAgain = payloadOf("BOB", bobKey);
  // The case needs "account" to be the very first name; if the order of members changed, it would
  // quietly test something else.
  ASSERT_TRUE(firstAgain.starts_with(R"({"account":"ACME",)"));
  firstAgain.insert(firstAgain.size() - 1, "," + extra + R"("account":"ACME")");
  // The same signature spelt otherwise, which would change the entry's hash without the key: unused bits set, and a
  // line break behind.
  std::vector<std::string> nudged = signedBy("BOB", bobKey, bobKey);
  // Copied before the other is changed, so that each log has a single fault.
  std::vector<std::string> broken = nudged;
  // The next character of the alphabet differs only in bits that the decoder has no use for, as
  // "x" does from "w", so a lenient decoder would still read the same signature.
  ++nudged[2].back();
  broken[2] += "\r\n";
  // The first log is the control: the same helpers make an entry that is accepted, so the refusals
  // below come from the one thing changed. Both the cut log and the swapped one fail at the
  // bookmark, before a third entry matters.
  const std::pair<std::vector<std::string>, const char*> logs[] = {
      {signedBy("BOB", bobKey, bobKey), "(no error)"},
      {{honest[0]}, "no longer holds entry 2"},
      {{honest[1], honest[0]}, "no longer holds entry 2"},
      {signedBy("BOB", bobKey, bobKey, 4), "entry 3 does not follow"},
      {signedBy("BOB", adaKey, bobKey), "entry 3: failed to verify signature"},
      {signedBy("BOB", adaKey, adaKey), "entry 3 is not signed with its author's key"},
      {signedBy("EVE", bobKey, bobKey), "entry 3 is not signed with its author's key"},
      {signedText(eveKey, twoPoints), R"(repeated member name "x")"},
      {signedText(bobKey, twoAuthors), R"(repeated member name "author")"},
      {signedText(bobKey, manyNames), R"(repeated member name "m33")"},
      {signedText(eveKey, sideBySide), R"(repeated member name "y")"},
      {signedText(bobKey, firstAgain), R"(repeated member name "account")"},
      {nudged, "entry 3: failed to verify signature: illegal base64 data"},
      {broken, "entry 3: failed to verify signature: illegal base64 data"},
  };
  for (const auto& [log, message] : logs) {
    service.Entries = log;
    // The client moves its bookmark on as it reads, so each round works on a copy; the original
    // must keep pointing at entry 2.
    std::string copy = bookmark;
    EXPECT_THAT(ErrorText(service.Send(*service.Open("ADA", adaKey, copy))), HasSubstr(message));
  }
}

TEST(TrustLogModule, SignsAgainWhileOthersComeFirst) {
  const auto key = MUST(crypto::ECDSAPrivateKey::Generate("a"));
  CredulousService service;
  std::string ours, theirs;
  const auto ada = service.Open("ADA", key, ours);
  const auto bob = service.Open("BOB", key, theirs);
  // Lets Bob get in first as many times as given and answers each of those attempts with a 409, as
  // a service does when the log has moved on. The attempt after that is stored.
  const auto sendAfter = [&](int rivals) {
    return ada->Send({}, [&](std::string_view entry) -> Status {
      if (rivals-- == 0) return service.Entries.emplace_back(entry), Status();
      MUST(service.Send(*bob, UnlockKeyVerifier{"kid", "verifier"}));
      return request::HTTPSendError({.StatusCode = 409});
    });
  };
  // Two of Bob's entries and then Ada's make three, which is why Bob can go forward to entry 3 but
  // not to entry 4.
  EXPECT_OK(sendAfter(2));
  EXPECT_OK(bob->FastForwardIfNeeded(3));
  EXPECT_TRUE(FailsWith(bob->FastForwardIfNeeded(4), "ends before entry 4"));
  // The client does not sign again without end: against 100 rivals it gives up and asks for a
  // retry.
  EXPECT_TRUE(FailsWith(sendAfter(100), "[retry]"));
  // Nothing new stands in the log after this 409, so signing again would not help, and the refusal
  // itself is returned.
  EXPECT_TRUE(FailsWith(ada->Send({}, [](auto) { return request::HTTPSendError({.StatusCode = 409}); }), "HTTP 409"));

  // Ada knows this verifier from Bob's entries, which she read while catching up. Find reports an
  // unknown key as empty and not as an error.
  EXPECT_EQ(MUST(ada->GetManagedAccountUnlockKeyVerifier("kid")), "verifier");
  EXPECT_EQ(MUST(ada->FindManagedAccountUnlockKeyVerifier("other")), std::nullopt);
}

// The files outlive the program, so their names and content are a stored format.
TEST(TrustLogController, KeepsEachBookmarkInAFileNamedByItsID) {
  const Machine machine;
  // The file name is the ID in hexadecimal, where "a" is 61.
  const std::string file = machine.Home / "config/trustlog/61";
  EXPECT_EQ(MUST(GetBookmark("a")), std::nullopt);
  EXPECT_TRUE(FailsWith(WriteBookmark("", "x"), "trustlog: empty bookmark ID"));

  MUST(WriteBookmark("a", "\xfb\xff"));
  // The content is base64 in the URL alphabet without padding: the bytes fb ff become "-_8", where
  // the standard alphabet would give "+/8=". Reading also takes padded text, as the next lines
  // show.
  EXPECT_EQ(MUST(os::ReadFile(file)), "-_8");
  MUST(os::WriteFile(file, "-_8=="));
  EXPECT_EQ(MUST(GetBookmark("a")), "\xfb\xff");
  MUST(os::WriteFile(file, "not base64!"));
  EXPECT_FALSE(GetBookmark("a").ok());
}

TEST(TrustLogController, EnablesTheLog) {
  const Machine machine;
  sandbox::Sandbox box;
  // Makes the client trust the sandbox's own certificate, so it has to be set before the first
  // request.
  const ScopedEnv trust("SSL_CERT_FILE", machine.Home.Write("certificate.pem", box.Certificate.PEM));
  box.Service.Lock()->Users.at(box.Owner.UUID).Keyset.SPubKey.reset();
  const api::Client client(MUST(auth::NewServiceAccountAuthSource(box.Robot.Token)));
  api::KeysetController keysets(client);
  Controller controller;
  // A log that is not enabled is no error: Open succeeds and gives null.
  EXPECT_EQ(MUST(controller.Open(client, keysets)), nullptr);

  // One step more than the 100 that Enable waits for, so the first attempt gives up and the
  // second, on the same service, gets through.
  box.Service.Lock()->TrustLog.CacheBuildSteps = 101;
  EXPECT_TRUE(FailsWith(controller.Enable(client, keysets), "did not complete after 100 iterations"));
  MUST(MUST(controller.Enable(client, keysets))->EnableIdBootstrap());
  EXPECT_NE(MUST(controller.Open(client, keysets)), nullptr);

  // Copies the entries, so that the service is not kept locked while they are checked.
  const std::vector<std::string> entries = box.Service.Lock()->TrustLog.Entries;
  ASSERT_THAT(entries, SizeIs(2));
  // The first entry is signed with the robot's key, yet it introduces the owner and names the
  // owner's keyset.
  EXPECT_THAT(MUST(box.Robot.Keyset.SigningKeyPair->VerifyRaw(MUST(crypto::JWS::Parse(entries[0])))),
              HasSubstr(R"({"BootstrapUser":{"keyset_uuid":")" + box.Owner.Keyset.UUID));
  // The stored bookmark has reached the second and last entry, so the next client goes on from
  // there.
  EXPECT_THAT(*MUST(GetBookmark(MUST(client.Session())->AccountUUID)), HasSubstr(R"("number":2)"));
}

}  // namespace
}  // namespace qx::trustlog
