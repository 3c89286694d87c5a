#pragma once

#include <memory>

#include "base/result/result.h"
#include "state/config/config.h"

// Whether qx works through the desktop app is for the app's settings to say, or for an administrator's policy.
namespace qx::desktopsettings {

// The configuration with the app's answers to GetSystemAuthEnabled and IsSystemAuthUserControlled; with a null one,
// only those two may be asked. Fails without a usable settings file. An unusable policies file enforces nothing.
Result<std::shared_ptr<config::Config>> Load(std::shared_ptr<config::Config> base = nullptr);

}  // namespace qx::desktopsettings
