#pragma once

#include <span>
#include <string>
#include <vector>

#include "command/dependencies.h"
#include "platform/cli/command.h"

namespace qx::command {

// Whether the command line, without the program's name, is that of the daemon as qx itself starts it.
bool IsDaemonProcess(std::span<const std::string> commandLine);

// What precedes every command: diagnostics, the cache daemon, the configuration, and the encoding of its input.
Status PreRun(Dependencies& deps, std::span<const std::string> commandLine, cli::Command& command,
              std::vector<std::string>& args);

}  // namespace qx::command
