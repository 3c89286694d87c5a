#pragma once

#include "command/command.h"

namespace qx::command {

Registrar RegisterCompletion;

}  // namespace qx::command
