#pragma once

#include <optional>
#include <string_view>

namespace qx::env {

// An environment variable as a switch: 1, true, on or yes; 0, false, off or no; in any case. Anything else is unset.
std::optional<bool> OptionalBool(std::string_view name);

}  // namespace qx::env
