/*
 * Declares RegisterUpdate as a function, by way of the Registrar function type.
 */
#pragma once

#include "command/command.h"

namespace qx::command {

Registrar RegisterUpdate;

}  // namespace qx::command
