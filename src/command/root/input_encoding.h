#pragma once

#include <string>
#include <vector>

#include "base/result/result.h"
#include "platform/cli/command.h"

namespace qx::command {

// Converts the arguments, and the text and list flags that were given, from the named encoding to UTF-8.
Status ConvertCommandLine(std::string_view name, const cli::Command& command, std::vector<std::string>& args);

}  // namespace qx::command
