/*
 * Builds core errors from service replies, wraps them as they pass outward and turns them into
 * text. ParseErrorResponse reads a reply and hands its reason to GetError, which takes kind and
 * texts from the table in codes.cpp; WrapError then adds outer links. ErrorShort and Is look past
 * those links to the innermost core error, while Message and ErrorJSON start from the link they
 * are called on.
 */
#include "core/errors/errors.h"

namespace qx::errors {
namespace {

struct SerializedError {
  std::string Text;
  ResponseType StatusCode = 0;

  static void Describe(auto& self, auto& field) {
    field("error", self.Text);
    field("status_code", self.StatusCode);
  }
};

std::string causeText(const Error& error) { return error.Err ? error.Err->Message() : ""; }
std::string codePrefix(const Error& error) { return error.Code == 0 ? "" : fmt::format("({}) ", error.Code); }

}  // namespace

// A message is said even where it repeats its cause's text, as some wrappers take that text for their message.
std::string Error::Message() const {
  const std::string title = ClientMsg.empty() ? "" : fmt::format("({}), ", ClientMsg);
  return fmt::format("{}: {}{}{}", String(Type), codePrefix(*this), title, causeText(*this));
}

std::string Error::ErrorShort() const {
  const Error& innermost = UnwrapAll();
  const std::string title = innermost.ClientMsg.empty() ? "" : innermost.ClientMsg + ": ";
  return codePrefix(innermost) + title + causeText(innermost);
}

// Uses this link's own code, not the innermost one: a wrapper from WrapError has Code 0, even
// around a 404.
std::string Error::ErrorJSON() const { return json::Encode(SerializedError{causeText(*this), Code}); }

const Error& Error::UnwrapAll() const {
  const Error* inner = Err ? Err->As<Error>() : nullptr;
  return inner != nullptr ? inner->UnwrapAll() : *this;
}

std::string RateLimitError::Message() const {
  return fmt::format("{} Try again in {} seconds", ServerText(kTooManyRequests), RetryIn);
}

qx::Error WrapError(std::optional<qx::Error> cause, ErrorType type, std::string_view clientMessage) {
  // The cause is edited through this pointer, so it must happen before the cause is moved into the
  // new error.
  if (Error* inner = cause ? cause->As<Error>() : nullptr) {
    if (type == ErrorType::kWrapped) {
      // Wrapping a kNetwork error as kWrapped gives an outer kNetwork and an inner kWrapped.
      type = std::exchange(inner->Type, ErrorType::kWrapped);
    } else if (inner->Type == type && type != ErrorType::kUnknown) {
      inner->Type = ErrorType::kWrapped;
    }
  }
  Error error;
  error.Type = type;
  error.Err = std::move(cause);
  error.ClientMsg = clientMessage;
  return error;
}

qx::Error Wrap(std::optional<qx::Error> cause, std::string_view clientMessage) {
  return WrapError(std::move(cause), ErrorType::kServer, clientMessage);
}

qx::Error WrapAuthorizationError(std::optional<qx::Error> cause, std::string_view clientMessage) {
  return WrapError(std::move(cause), ErrorType::kAuthorization, clientMessage);
}

qx::Error WrapNetworkError(std::optional<qx::Error> cause, std::string_view clientMessage) {
  return WrapError(std::move(cause), ErrorType::kNetwork, clientMessage);
}

qx::Error WrapValidationError(std::optional<qx::Error> cause, std::string_view clientMessage) {
  return WrapError(std::move(cause), ErrorType::kValidation, clientMessage);
}

qx::Error GetError(ResponseType code, const Reason& reason) {
  ResponseType row = CodeOfReason(reason.Word);
  // A status without a kind, such as 599, borrows the texts of 627, but Code below still records
  // 599.
  if (row == 0) row = KindOf(code) ? code : kUnknownCode;

  Error error;
  error.Type = KindOf(row).value_or(ErrorType::kUnknown);
  error.Err = qx::Error(reason.Message.empty() ? std::string(ServerText(row)) : reason.Message);
  error.Code = code;
  error.ClientMsg = ClientMessage(row);
  error.Reason = reason.Word;
  return error;
}

Status ParseErrorResponse(int status, std::string_view body, std::string_view retryIn) {
  if (status == 200) return {};
  // Decided before the body is read, so a reason word in a 429 reply has no effect.
  if (status == kTooManyRequests) return RateLimitError(retryIn);
  const Reason reason = json::Decode<Reason>(body).value_or({});
  // A message without a reason word is dropped, as is a body that can't be decoded; the table's
  // text is used instead.
  return GetError(status, reason.Word.empty() ? Reason{} : reason);
}

bool Is(const qx::Error& error, ResponseType code) {
  const Error* core = error.As<Error>();
  if (core == nullptr) return false;
  const Error& innermost = core->UnwrapAll();
  // One error can match two codes: a 400 with "user_exists" matches both 400 and 629.
  return code == innermost.Code || code == CodeOfReason(innermost.Reason);
}

qx::Error ExplainRefusal(qx::Error failure, std::string_view text) {
  if (!Is(failure, kUnauthorized)) return failure;
  return RefusedCredentials(std::string(text), std::move(failure));
}

}  // namespace qx::errors
