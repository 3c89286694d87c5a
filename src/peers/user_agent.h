#pragma once

#include <string>

#include "core/settings/version.h"

namespace qx::peers {

// How qx names itself to a SCIM bridge and to the provisioning service.
inline std::string UserAgent() { return "Torvane-CLI/" + std::string(settings::kVersion); }

}  // namespace qx::peers
