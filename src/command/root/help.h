#pragma once

#include <string>

#include "command/command.h"

namespace qx::command {

// How the command is called: its use line, examples, subcommands and flags.
std::string UsageText(cli::Command& command);

// Its description, then its usage.
std::string HelpText(cli::Command& command);

Registrar RegisterHelp;

}  // namespace qx::command
