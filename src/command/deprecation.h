#pragma once

#include <string_view>

#include "terminal/qxio/io.h"

namespace qx::command {

// A boxed notice on standard error. Call it once the work has succeeded, just before the result is printed.
void PrintCommandDeprecationWarning(const qxio::IO& io, std::string_view deprecated, std::string_view replacement);

}  // namespace qx::command
