/*
 * Declares the functions that attach the provisioning commands to a parent.
 */
#pragma once

#include "command/command.h"

namespace qx::command {

Registrar RegisterProvisioning;

Registrar RegisterProvisioningConfigure;
Registrar RegisterProvisioningSync;

}  // namespace qx::command
