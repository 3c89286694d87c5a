#pragma once

#include "command/command.h"

namespace qx::command {

Registrar RegisterAccount;

Registrar RegisterAccountAdd;
Registrar RegisterAccountGet;
Registrar RegisterAccountForget;
Registrar RegisterAccountList;
Registrar RegisterAccountUse;

}  // namespace qx::command
