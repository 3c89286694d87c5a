/*
 * Turns the core's error text into an Error, typed where the reported name matches one of three
 * known names exactly.
 */
#include "peers/sdk/errors.h"

#include "base/json/record.h"

namespace qx::sdk {
namespace {

struct ReportedError {
  std::string Name;
  std::string Message;

  static void Describe(auto& self, auto& field) {
    field("name", self.Name);
    field("message", self.Message);
  }
};

}  // namespace

Error UnmarshalError(std::string_view text) {
  const Result<ReportedError> reported = json::Decode<ReportedError>(text);
  if (!reported) return Error(std::string(text));
  if (reported->Name == "RateLimitExceeded") return RateLimitExceededError(reported->Message);
  if (reported->Name == "DesktopSessionExpired") return DesktopSessionExpiredError(reported->Message);
  if (reported->Name == "AuthExpired") return AuthExpiredError(reported->Message);
  // An unlisted name is dropped: name "Other" with message "boom" gives an untyped Error that
  // reads "boom".
  return Error(reported->Message);
}

}  // namespace qx::sdk
