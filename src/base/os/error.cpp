/*
 * Keeps the errno value beside the operation and path, so that callers test the code and the text
 * is built on demand.
 */
#include "base/os/error.h"

#include <cstring>

#include "base/text/strings.h"

namespace qx::os {

SystemError::SystemError(std::string_view operation, std::string_view path, int code)
    : Code(code), Operation(operation), Path(path) {}

std::string SystemError::Message() const {
  return fmt::format("{}{}{}: {}", Operation, Path.empty() ? "" : " ", Path, ErrnoText(Code));
}

std::string ErrnoText(int code) {
  // Ignores the locale, and is null for an unknown code.
  const char* description = strerrordesc_np(code);
  std::string reason = description != nullptr ? description : fmt::format("errno {}", code);
  // "No such file" becomes "no such file", but "RFS specific error" keeps its acronym.
  if (text::IsAsciiUpper(reason[0]) && text::IsAsciiLower(reason[1])) reason[0] += 'a' - 'A';
  return reason;
}

bool HasCode(const Error& error, int code) {
  const auto* failure = error.As<SystemError>();
  return failure != nullptr && failure->Code == code;
}

bool IsNotExist(const Error& error) { return HasCode(error, ENOENT); }
// POSIX lets a rename onto a non-empty directory fail with either code.
bool IsExist(const Error& error) { return HasCode(error, EEXIST) || HasCode(error, ENOTEMPTY); }

}  // namespace qx::os
