#pragma once

#include <string>
#include <string_view>

#include "base/result/result.h"

// Choices that hold for one terminal session, kept in owner-only files of the session directory. Reading or clearing
// what was never written fails, and os::IsNotExist recognises that.
namespace qx::sessionconfig {

// The user whom the desktop app last signed in from this terminal.
Status SetLatestSigninUser(std::string_view userUUID);
Result<std::string> GetLatestSigninUser();

// The profile of one shell plugin.
Status WritePluginProfile(std::string_view profile, std::string_view name);
Result<std::string> ReadPluginProfile(std::string_view name);
Status ClearPluginDefaultItem(std::string_view name);

}  // namespace qx::sessionconfig
