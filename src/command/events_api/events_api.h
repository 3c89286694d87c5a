#pragma once

#include "command/command.h"

namespace qx::command {

Registrar RegisterEventsAPI;

Registrar RegisterEventsCreate;

}  // namespace qx::command
