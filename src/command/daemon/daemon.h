/*
 * Declares the function that hooks the daemon command into its parent.
 */
#pragma once

#include "command/command.h"

namespace qx::command {

Registrar RegisterDaemon;

}  // namespace qx::command
