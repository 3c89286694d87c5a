/*
 * Runs `qx request` against the sandbox's service and checks both what the command prints and what
 * the service received. One test sends through a service account's session; the other hands over a
 * whole session as JSON and checks that malformed input fails before a request goes out. The
 * command exists only while QX_REQUEST_COMMAND is set, which the fixture does for both tests.
 */
#include "base/encoding/encoding.h"
#include "e2e/harness.h"

namespace qx::e2e {
namespace {

constexpr char kAccount[] = "/api/v3/account";

class RequestTest : public QxTest {
 protected:
  RequestTest() { Env["QX_REQUEST_COMMAND"] = "yes"; }
};

TEST_F(RequestTest, SendsToTheSessionsServerAndPrintsWhatItSays) {
  UseServiceAccount();
  // The address names another host, yet the request must reach the sandbox with its path and query
  // kept. X-Note is given twice, the second time with spaces around its name: the later value wins
  // and the spaces are trimmed.
  const std::string reply = Ok({"request", "get", "https://elsewhere.example/api/v3/account?attrs=tier", "-H",
                                "X-Note: one", "-H", " X-Note : two, three"});
  EXPECT_EQ(MUST(json::Parse(reply))["name"].String(), "Acme");
  const sandbox::Request sent = HTTP().Requests().back();
  EXPECT_EQ(sent.Header.Get("X-Note"), "two, three");
  EXPECT_EQ(sent.Target.Query().Get("attrs"), "tier");

  EXPECT_EQ(Ok({"request", "PUT", "/api/v1/session/touch", R"({"a": [1]})"}), "{}\n");
  EXPECT_EQ(json::Encode(MUST(Box().Service.OpenBody(HTTP().Requests().back()))), R"({"a":[1]})");
  EXPECT_THAT(Ok({"request", "POST", "/api/v2/auth/methods", "{}", "--encrypted=false"}), HasSubstr("PASSWORD+SK"));
  EXPECT_THAT(Ok({"request", "FETCH", kAccount}), StartsWith("Unsupported method argument.\n{"));

  HTTP().Inject({.Route = "DELETE /thing"});
  EXPECT_EQ(Ok({"request", "delete", "/thing"}), "Successful delete. Empty response from Velmo.\n");
  HTTP().Inject({.Route = "DELETE /thing", .Reply = {.Body = "{}"}});
  EXPECT_EQ(Ok({"request", "delete", "/thing"}), "Successful delete. Empty response from Velmo.\n");
  EXPECT_THAT(Ok({"request", "GET", kAccount, "--session-id", "UNKNOWN"}), StartsWith("Error response from Velmo: "));
  EXPECT_EQ(HTTP().Requests().back().Header.Get("X-Drummalin-Session-ID"), "UNKNOWN");
}

TEST_F(RequestTest, TakesAWholeSessionAndChecksItsInputBeforeSending) {
  UseDesktopApp();
  const sandbox::Session lent = Box().Service.Lock()->Sessions.begin()->second;
  const std::string key = base64::RawURLEncode(lent.Key.Key);
  const std::string session = json::Encode(
      json::Object{{"rawUrl", Box().Service.URL()}, {"uuid", lent.ID}, {"encodedKey", key}, {"encodedMuk", key}});
  App().Misbehave("*", {.ThenHangUp = true});

  const std::pair<Args, std::string_view> cases[] = {
      {{kAccount, "{"}, "failed to Unmarshal: "},
      {{"%zz"}, "failed to Parse: "},
      {{kAccount, "-H", "Name"}, R"(invalid header "Name": expected "Name: value")"},
      {{kAccount, "-H", " : x"}, "empty header name"},
      {{kAccount, "--session-json", "["}, "failed to Unmarshal: "},
      {{kAccount, "--session-json", ""}, "failed to initSession: "},
  };
  for (auto [args, message] : cases) {
    // The whole session goes in front, so a case's own --session-json comes later and is the one
    // that counts: with "" the command fails to set up a session although a good one was given
    // first.
    args.insert(args.begin(), {"request", "--session-json", session, "POST"});
    EXPECT_TRUE(Failed(Qx(args), message));
  }
  EXPECT_THAT(HTTP().Requests(), IsEmpty());
  EXPECT_THAT(Ok({"request", "GET", kAccount, "--session-json", session, "--session-id", "X"}), HasSubstr("Acme"));

  Env.erase("QX_REQUEST_COMMAND");
  EXPECT_TRUE(Failed(Qx({"request", "GET", kAccount}), "unknown command"));
}

}  // namespace
}  // namespace qx::e2e
