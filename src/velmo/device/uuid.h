#pragma once

#include <string>

#include "base/result/result.h"

// The device ID: 26 lower-case letters and digits. It comes from QX_DEVICE, else the configuration, else the file
// `.device` that older versions kept beside it.
namespace qx::device {

// Creates and changes nothing.
Result<bool> HasExistingDeviceUUID();

// A random ID; it is not saved.
Result<std::string> CreateNewDeviceUUID();

// Saves an ID that is new, or that is still in the old file, in the configuration.
Result<std::string> ReadOrCreateDeviceUUID();

}  // namespace qx::device
