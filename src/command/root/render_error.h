#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result/result.h"

namespace qx::command {

// What the user gets to see of a command's failure.
struct Rendering {
  std::optional<std::string> Message;  // absent when the user has been told already
  int ExitCode = 1;
  bool ShowUsage = false;
};

// Only the outermost link decides, or a refusal of credentials and the core error right below it: a core error inside
// another error is shown in full and exits with 1.
Rendering RenderError(const Error& error);

// The message after the local date and time, as one line.
std::string LogLine(std::string_view message);

}  // namespace qx::command
