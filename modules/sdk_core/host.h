#pragma once

#include <cstdint>

#include "runtime/json.h"

// What the core asks of qx.
namespace qx::sdk {

// The live session. Each read reserves the ID of one request.
Result<json::Value> CurrentSession();

uint64_t UnixMilliseconds();

// What the process knows of the object's version: raises it to this one, and gives what was known before, 0 if none.
uint64_t NoteVersion(std::string_view id, uint64_t version);
// What the host knows of an Environment that this process deleted: a version that no record reaches.
inline constexpr uint64_t kDeleted = 0xffffffff;

}  // namespace qx::sdk
