#pragma once

#include <span>
#include <string>

namespace qx::command {

// Runs a command line, given without the program's name: prints its error, if any, closes what lives as long as the
// process, and gives the exit code.
int Execute(std::span<const std::string> commandLine);

}  // namespace qx::command
