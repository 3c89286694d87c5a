#pragma once

#include <string_view>

#include "platform/wasm/compiled.h"

// The WebAssembly modules that the build makes from modules/. The trust log is plain data, untouched until it is
// loaded; the SDK core is compiled into qx.
namespace qx::modules {

std::string_view TrustLogImage();
const wasm::compiled::Program& SDKCoreProgram();

}  // namespace qx::modules
