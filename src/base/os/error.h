#pragma once

#include <cerrno>
#include <string>
#include <string_view>

#include "base/result/result.h"

namespace qx::os {

// A failed system call. It reads like "open /etc/x: no such file or directory".
struct SystemError : ErrorDetail {
  SystemError(std::string_view operation, std::string_view path = {}, int code = errno);
  std::string Message() const override;

  int Code;
  std::string Operation;
  std::string Path;
};

// The system's text for an errno value, such as "no such file or directory".
std::string ErrnoText(int code);

// Whether the chain holds a SystemError with that errno value.
bool HasCode(const Error& error, int code);
bool IsNotExist(const Error& error);
bool IsExist(const Error& error);

}  // namespace qx::os
