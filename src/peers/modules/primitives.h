#pragma once

#include <vector>

#include "platform/wasm/plugin.h"

namespace qx::modules {

// Our cryptography and encodings as host functions, so that no module holds a primitive of its own or runs one at the
// interpreter's pace. They know no key but those that the module hands them.
std::vector<wasm::HostFunction> PrimitiveFunctions();

}  // namespace qx::modules
