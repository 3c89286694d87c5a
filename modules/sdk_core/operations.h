#pragma once

#include <string_view>

#include "runtime/json.h"
#include "sdk_core/service.h"

namespace qx::sdk {

// Carries out the operation with that invoke name. The core knows those on Environments, and refuses all others.
Result<json::Value> Invoke(Service& service, std::string_view name, const json::Value& parameters);

}  // namespace qx::sdk
