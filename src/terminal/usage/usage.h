#pragma once

#include <string>

#include "base/result/result.h"

namespace qx::usage {

// A wrong invocation. When it is the outermost link of a command's error, the command's usage follows the message.
class UsageError final : public ErrorDetail {
 public:
  explicit UsageError(Error cause) : cause_(std::move(cause)) {}

  std::string Message() const override { return cause_.Message(); }
  const Error* Cause() const override { return &cause_; }

 private:
  Error cause_;
};

// Like Fail.
template <class... Args>
Error Errorf(fmt::format_string<const Args&...> format, const Args&... args) {
  return UsageError(Fail(format, args...));
}

inline bool IsUsageError(const Error& error) { return error.Outermost<UsageError>() != nullptr; }

}  // namespace qx::usage
