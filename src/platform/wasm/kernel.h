#pragma once

#include <string>
#include <vector>

#include "platform/wasm/plugin.h"

// The functions that Plugin itself gives to modules.
namespace qx::wasm {

// Blocks, input and output, errors, logging and HTTP.
std::vector<HostFunction> KernelFunctions(std::vector<std::string> allowedHosts);

std::vector<HostFunction> WASIFunctions();

}  // namespace qx::wasm
