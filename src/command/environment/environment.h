/*
 * Declares the functions that attach the commands for Environments and their secrets to a parent
 * command. Registrar is a function type, so each line declares a function and no variable.
 */
#pragma once

#include "command/command.h"

namespace qx::command {

Registrar RegisterEnvironment;

Registrar RegisterEnvironmentCreate;
Registrar RegisterEnvironmentGet;
Registrar RegisterEnvironmentList;
Registrar RegisterEnvironmentEdit;
Registrar RegisterEnvironmentDelete;
Registrar RegisterEnvironmentRead;

Registrar RegisterEnvironmentSecretCreate;
Registrar RegisterEnvironmentSecretGet;
Registrar RegisterEnvironmentSecretList;
Registrar RegisterEnvironmentSecretEdit;
Registrar RegisterEnvironmentSecretDelete;

}  // namespace qx::command
