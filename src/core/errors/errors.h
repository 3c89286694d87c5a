#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json/record.h"
#include "base/result/result.h"
#include "core/errors/codes.h"

// The core error: a link of an error chain with a kind and, when it stems from a reply, the service's code.
//   if (const auto* core = error.As<errors::Error>()) return static_cast<int>(core->UnwrapAll().Type);
namespace qx::errors {

struct Error : ErrorDetail {
  // The long form, for diagnostics: "Network: (404) (Not Found), The requested resource was not found."
  std::string Message() const override;
  const qx::Error* Cause() const override { return Err ? &*Err : nullptr; }

  // What users see, taken from the innermost core error: "(404) Not Found: The requested resource was not found."
  std::string ErrorShort() const;
  std::string ErrorJSON() const;

  // The innermost core error of the chain; this one when its cause holds no other.
  const Error& UnwrapAll() const;

  ErrorType Type = ErrorType::kUnknown;
  std::optional<qx::Error> Err;
  ResponseType Code = 0;
  std::string ClientMsg;
  std::string Reason;
};

// HTTP status 429. It is no core error, so Is does not find it.
struct RateLimitError : ErrorDetail {
  explicit RateLimitError(std::string_view retryIn) : RetryIn(retryIn) {}
  std::string Message() const override;

  std::string RetryIn;  // seconds, as the service sent them
};

// A 401 that is no lapsed session: the service turned down the credentials themselves, at a sign-in or for a service
// account's token. The user is told what that means for those credentials; the refusal stays the cause, so its kind,
// code and exit status are kept.
struct RefusedCredentials : ErrorDetail {
  RefusedCredentials(std::string text, qx::Error refusal) : Text(std::move(text)), Refusal(std::move(refusal)) {}
  std::string Message() const override { return Text; }
  const qx::Error* Cause() const override { return &Refusal; }

  std::string Text;
  qx::Error Refusal;
};

// The body of the service's error replies.
struct Reason {
  std::string Word;
  std::string Message;

  static void Describe(auto& self, auto& field) {
    field("reason", self.Word);
    field("message", self.Message, json::kOmitEmpty);
  }
};

// A core error around the cause. The kind moves outward: kWrapped takes over the kind of the nearest core error in the
// cause, and that error is re-marked kWrapped *in place* when both have the same kind. So never wrap one error from two
// threads at once.
qx::Error WrapError(std::optional<qx::Error> cause, ErrorType type, std::string_view clientMessage);

// The result, with any failure wrapped by WrapError.
template <class T>
Result<T> OrWrap(Result<T> result, ErrorType type, std::string_view clientMessage) {
  if (result.ok()) return result;
  return WrapError(result.error(), type, clientMessage);
}

// WrapError with a fixed kind; that of Wrap and Wrapf is kServer.
qx::Error Wrap(std::optional<qx::Error> cause, std::string_view clientMessage);
qx::Error WrapAuthorizationError(std::optional<qx::Error> cause, std::string_view clientMessage);
qx::Error WrapNetworkError(std::optional<qx::Error> cause, std::string_view clientMessage);
qx::Error WrapValidationError(std::optional<qx::Error> cause, std::string_view clientMessage);

template <class... Args>
qx::Error Wrapf(std::optional<qx::Error> cause, fmt::format_string<const Args&...> format, const Args&... args) {
  return Wrap(std::move(cause), fmt::vformat(format, fmt::make_format_args(args...)));
}

// The core error for a response code. A known reason word decides kind and texts in the code's place.
qx::Error GetError(ResponseType code, const Reason& reason = {});

inline constexpr std::string_view kRetryInHeader = "X-Rate-Limit-Retry-In";

// Succeeds for status 200 only. retryIn is the value of the reply's kRetryInHeader.
Status ParseErrorResponse(int status, std::string_view body, std::string_view retryIn);

// Whether the innermost core error of the chain has that code, or a reason word that stands for it.
bool Is(const qx::Error& error, ResponseType code);

template <class T>
bool Is(const Result<T>& result, ResponseType code) {
  return !result.ok() && Is(result.error(), code);
}

// The failure as RefusedCredentials with that text when the service refused it with 401; any other as it is.
qx::Error ExplainRefusal(qx::Error failure, std::string_view text);

template <class T>
Result<T> ExplainRefusal(Result<T> result, std::string_view text) {
  if (result.ok()) return result;
  return ExplainRefusal(result.error(), text);
}

}  // namespace qx::errors
