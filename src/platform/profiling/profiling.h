#pragma once

#include <functional>

#include "base/io/stream.h"
#include "base/result/result.h"

namespace qx::profiling {

// When QX_PROFILE is present, starts a CPU profile in ~/.qx/cpu.prof, for pprof to read. The function that comes back
// says "cleaning up..." on the output and finishes the file; without the variable it does nothing.
Result<std::function<void()>> Enable(io::Writer& output);

}  // namespace qx::profiling
