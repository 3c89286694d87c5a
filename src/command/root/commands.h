#pragma once

#include "command/command.h"

namespace qx::command {

// Adds every top-level command and group to the root.
Registrar RegisterCommands;

}  // namespace qx::command
