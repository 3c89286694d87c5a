#pragma once

#include "command/command.h"

namespace qx::command {

// Adds nothing unless QX_REQUEST_COMMAND is true.
Registrar RegisterRequest;

}  // namespace qx::command
