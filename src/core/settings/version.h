#pragma once

#include <string_view>

namespace qx::settings {

inline constexpr std::string_view kVersion = "2.45.0-beta.02";

// The same version as the service and the update check count it.
inline constexpr std::string_view kBuildNumber = "2450002";

}  // namespace qx::settings
