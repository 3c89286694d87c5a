#pragma once

#include "plugins/sdk/operations.h"

namespace qx::aws {

// The shared credentials file, with each profile's region from the config file.
sdk::Importer TryCredentialsFile();

// The keys that aws-vault keeps for the profiles of the config file, with an attempt for each kind of keyring.
sdk::Importer TryAWSVaultBackends();

}  // namespace qx::aws
