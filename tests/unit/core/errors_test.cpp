/*
 * Checks how a service's reply becomes an Error with a kind, a code and a reason, and how that
 * error behaves once it sits inside others. The tests pass a status and a body through
 * ParseErrorResponse, wrap the result in plain or typed errors, and read it back with Is, As or
 * its texts. Typed wrapping may also change the kind of the wrapped error, so the order of checks
 * matters where both are looked at.
 */
#include "core/errors/errors.h"

#include "support/testing.h"

namespace qx::errors {
namespace {

using enum ErrorType;

// Takes the error out without asking whether there is one, so status and body must make one; a 200
// gives success whatever reason its body names.
qx::Error reply(int status, std::string_view body = "") { return ParseErrorResponse(status, body, "").error(); }
ErrorType kindOf(const qx::Error& error) { return error.As<Error>()->Type; }

TEST(ParseErrorResponse, TakesKindAndTextsFromStatusOrReason) {
  const struct {
    int Status;
    const char* Body;
    ErrorType Kind;
    const char* Short;
  } cases[] = {
      {404, "<html>", kNetwork, "(404) Not Found: The requested resource was not found."},
      {403, R"({"message":"ignored"})", kAuthentication,
       "(403) Forbidden: You aren't authorized to access this resource."},
      {400, R"({"reason":"user_is_guest","message":"No."})", kValidation, "(400) Bad Request (User Is Guest): No."},
      {409, R"({"reason":"novel"})", kDB, "(409) Conflict: Internal server conflict."},
      {401, R"({"reason":"mfa_required"})", kAuthentication, "(401) "},
      {400, R"({"reason":"user_throttled"})", kNetwork, "(400) Too Many Requests: "},
      {400, R"({"reason":"outdated_workspace_settings"})", kUnknown, "(400) "},
      {502, "", kUnknown, "(502) Unknown: An unknown error occurred."},
      {650, "", kUnknown, "(650) Unknown: An unknown error occurred."},
  };
  // A known reason decides before the status does: a 400 with user_throttled is a kNetwork "Too
  // Many Requests", while the unknown "novel" leaves the 409 its own kind and text.
  for (const auto& c : cases) {
    const qx::Error error = reply(c.Status, c.Body);
    EXPECT_EQ(error.As<Error>()->ErrorShort(), c.Short);
    EXPECT_EQ(kindOf(error), c.Kind) << c.Short;
  }
  EXPECT_EQ(reply(404).Message(), "Network: (404) (Not Found), The requested resource was not found.");
  EXPECT_EQ(reply(409).As<Error>()->ErrorJSON(), R"({"error":"Internal server conflict.","status_code":409})");
  EXPECT_OK(ParseErrorResponse(200, R"({"reason":"deadlock"})", ""));
  EXPECT_EQ(ErrorText(ParseErrorResponse(429, R"({"reason":"deadlock"})", "7")),
            "Too many requests. Your client has been rate-limited. Try again in 7 seconds");
}

TEST(Is, FindsCodeAndReasonOfTheInnermostError) {
  const qx::Error error = Fail("outer: {}", Wrap(reply(400, R"({"reason":"deprecated"})"), "middle"));
  EXPECT_TRUE(Is(error, kBadRequest));
  EXPECT_TRUE(Is(error, kDeprecated));
  EXPECT_FALSE(Is(error, kNotFound));
  EXPECT_FALSE(Is(reply(502), kUnknownCode));
  // Formatting only the message carries the text over but not the chain, so no code is found
  // behind it.
  EXPECT_FALSE(Is(Fail("cut: {}", error.Message()), kBadRequest));
}

TEST(WrapError, MovesTheKindOutward) {
  const struct {
    int Status;
    ErrorType Given, Outer, Inner;
  } cases[] = {
      {404, kWrapped, kNetwork, kWrapped},
      {500, kServer, kServer, kWrapped},
      {404, kServer, kServer, kNetwork},
      {502, kUnknown, kUnknown, kUnknown},
  };
  for (const auto& c : cases) {
    const qx::Error inner = reply(c.Status);
    EXPECT_EQ(kindOf(WrapError(Fail("plain: {}", inner), c.Given, "")), c.Outer);
    // Read after the wrapping, which changes the inner error too: for a 404 with kWrapped given,
    // kNetwork moves to the outer error and the inner one becomes kWrapped. Given kServer over the
    // same 404, the kinds differ and the inner error keeps kNetwork.
    EXPECT_EQ(kindOf(inner), c.Inner);
  }
  EXPECT_EQ(WrapValidationError(std::nullopt, "bad").Message(), "Validation: (bad), ");
  EXPECT_EQ(Wrapf(Fail("cause"), "step {}", 2).As<Error>()->ErrorShort(), "step 2: cause");
  // A message that is its cause's own text is said all the same.
  EXPECT_EQ(WrapNetworkError(Fail("x y"), "x y").As<Error>()->ErrorShort(), "x y: x y");
  EXPECT_EQ(WrapNetworkError(Fail("x y"), "x y").Message(), "Network: (x y), x y");
  EXPECT_EQ(String(static_cast<ErrorType>(13)), "Unknown");
}

}  // namespace
}  // namespace qx::errors
