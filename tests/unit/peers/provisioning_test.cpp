/*
 * Checks how the provisioning client builds its request, words the service's failures and derives
 * the service's address from an account's server. A scripted transport supplies the reply and
 * records the request, so nothing reaches the network.
 */
#include "peers/provisioning/client.h"
#include "support/scripted_transport.h"
#include "support/testing.h"

namespace qx::provisioning {
namespace {

TEST(Provisioning, ReportsWhatTheServiceAnswers) {
  const auto transport = std::make_shared<ScriptedTransport>();
  const Client client("https://p.example/", {.HTTP = {.Transport = transport}, .UserAgent = "agent"});
  // Replaces the scripted replies with a single one before the call, so each call meets just the
  // status and hint given to it.
  const auto trigger = [&](int status, std::string_view retryAfter = "") {
    transport->Replies = {http::Response{.StatusCode = status, .Header = {{"Retry-After", retryAfter}}, .Body = "why"}};
    return client.TriggerGoogleReconciliation({}, "secret");
  };

  EXPECT_OK(trigger(202));
  EXPECT_EQ(transport->Seen.back().Method + " " + transport->Seen.back().URL,
            "POST https://p.example/google/v1/reconciliation");
  EXPECT_EQ(transport->Seen.back().Header.Get("Authorization"), "Bearer secret");

  EXPECT_EQ(ErrorText(trigger(500)), "the Provisioning Service returned 500 Internal Server Error");
  EXPECT_EQ(trigger(500).error().As<APIError>()->Body, "why");
  EXPECT_EQ(transport->Seen.back().BodyExcerpt, 32768u);
  EXPECT_TRUE(FailsWith(trigger(503, "120"), "busy, retry in 2m0s"));
  // No hint, a negative number, a word and a date long past give no usable wait, so the message
  // names none.
  for (const char* hint : {"", "-5", "soon", "Sun, 06 Nov 1994 08:49:37 GMT"}) {
    EXPECT_TRUE(FailsWith(trigger(429, hint), "busy, retry later")) << hint;
  }
  // The spare 30 seconds cover the time that passes before the client compares the date with its
  // clock. The layouts are the three date forms of HTTP; two end in a literal GMT, so the time
  // must be in UTC.
  const time::Time later = time::Time::Now().UTC() + 90min + 30s;
  for (const char* layout : {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT", "%a %b %e %H:%M:%S %Y"}) {
    EXPECT_TRUE(FailsWith(trigger(429, later.Format(layout)), "busy, retry in 1h30m")) << layout;
  }
}

TEST(Provisioning, FindsTheServiceOfAnEnvironment) {
  // The first label of the host is replaced, and port and path are dropped. "my" alone has no
  // domain left over to build on.
  EXPECT_EQ(MUST(ServiceURLForServer("my.torvane.localhost:8443/a")), "https://provisioning.torvane.localhost");
  EXPECT_TRUE(FailsWith(ServiceURLForServer("https://my:1"), R"(environment from server address "my")"));
  EXPECT_TRUE(FailsWith(ServiceURLForServer("my.other.example"), "no hosted Provisioning Service is known"));
}

}  // namespace
}  // namespace qx::provisioning
