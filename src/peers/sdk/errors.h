#pragma once

#include <string>
#include <string_view>

#include "base/result/result.h"

namespace qx::sdk {

// The failures of the core that callers may want to tell apart. Each reads as the core's message alone.
struct CoreError : ErrorDetail {
  explicit CoreError(std::string message) : Text(std::move(message)) {}
  std::string Message() const override { return Text; }

  std::string Text;
};

struct RateLimitExceededError : CoreError {
  using CoreError::CoreError;
};
struct DesktopSessionExpiredError : CoreError {
  using CoreError::CoreError;
};
struct AuthExpiredError : CoreError {
  using CoreError::CoreError;
};

// Decodes the core's {"name", "message"}. Any other text is taken as it stands.
Error UnmarshalError(std::string_view text);

}  // namespace qx::sdk
