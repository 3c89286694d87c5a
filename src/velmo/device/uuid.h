#pragma once

#include <string>
#include <string_view>

#include "base/result/result.h"

// The device ID: 26 lower-case letters and digits. It comes from QX_DEVICE, else the configuration, else the file
// `.device` that older versions kept beside it.
namespace qx::device {

// Creates and changes nothing.
Result<bool> HasExistingDeviceUUID();

// A random ID; it is not saved.
Result<std::string> CreateNewDeviceUUID();

// The known ID, moved out of the old file into the configuration if it is still there; empty when there is none.
Result<std::string> ReadDeviceUUID();

// Saves an ID that is new, or that is still in the old file, in the configuration.
Result<std::string> ReadOrCreateDeviceUUID();

// Saves a new ID in the configuration unless one is there already, and gives the one that is.
Result<std::string> SaveDeviceUUID(std::string_view uuid);

}  // namespace qx::device
