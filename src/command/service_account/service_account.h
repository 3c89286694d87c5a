#pragma once

#include "command/command.h"

namespace qx::command {

Registrar RegisterServiceAccount;

Registrar RegisterServiceAccountRateLimit;
Registrar RegisterServiceAccountCreate;

}  // namespace qx::command
