#pragma once

#include "plugins/sdk/operations.h"

// Both put credentials into the environment: the item's key pair, or temporary ones where the profile has an MFA device
// or a role. Temporary credentials are kept in the plugin cache for as long as they last.
namespace qx::aws {

// For the profile that AWS_PROFILE names, else the default one.
sdk::ProvisionerPtr STSProvisioner();

// Takes "--profile" off the command line first. Left there, it would make the tool ignore the environment.
sdk::ProvisionerPtr CLIProvisioner();

}  // namespace qx::aws
