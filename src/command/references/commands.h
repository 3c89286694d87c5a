#pragma once

#include "command/command.h"

// The commands that deliver what secret references name.
namespace qx::command {

Registrar RegisterEnv;
Registrar RegisterInject;
Registrar RegisterRead;
Registrar RegisterRun;

}  // namespace qx::command
