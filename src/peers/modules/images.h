#pragma once

#include <string_view>

// The WebAssembly modules that the build makes from modules/. They are plain data, untouched until one is loaded.
namespace qx::modules {

std::string_view SDKCoreImage();
std::string_view TrustLogImage();

}  // namespace qx::modules
