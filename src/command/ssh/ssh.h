#pragma once

#include "command/command.h"

namespace qx::command {

Registrar RegisterSSH;

Registrar RegisterSSHGenerate;

}  // namespace qx::command
