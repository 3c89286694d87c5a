#pragma once

#include "command/command.h"

namespace qx::command {

Registrar RegisterSignin;
Registrar RegisterSignout;
Registrar RegisterWhoami;

}  // namespace qx::command
