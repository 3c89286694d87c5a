#pragma once

#include "command/command.h"

namespace qx::command {

Registrar RegisterPlugin;

Registrar RegisterPluginInspect;
Registrar RegisterPluginRun;
Registrar RegisterPluginClear;
Registrar RegisterPluginCredential;
Registrar RegisterPluginList;
Registrar RegisterPluginInit;

}  // namespace qx::command
