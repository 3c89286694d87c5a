#pragma once

#include <cstdint>

#include "runtime/json.h"

// What the core asks of qx.
namespace qx::sdk {

// The live session. Each read reserves the ID of one request.
Result<json::Value> CurrentSession();

uint64_t UnixMilliseconds();

}  // namespace qx::sdk
