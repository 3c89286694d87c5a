#pragma once

#include <span>
#include <string>

#include "platform/cli/command.h"

namespace qx::command {

// The command's path with the aliases that were typed, such as "qx items ls". The arguments are those after the
// program's name.
std::string InvokedCommandPath(cli::Command& command, std::span<const std::string> args);

}  // namespace qx::command
