#pragma once

#include <string_view>

#include "base/task/context.h"
#include "peers/sdk/core.h"

namespace qx::sdk {

// A new instance of the core. No failure of the compilation cache fails the load: it then does without.
Result<CorePtr> LoadCore(const task::Context& context, bool cacheEnabled);

// After a cache miss, the checksums are written in the background. Fails when the context ends first.
Status WaitForCompilationCacheSaves(const task::Context& context);

// The processor count within 1 to 8, or the setting if that is a lower positive number.
size_t CompileWorkers(std::string_view setting, size_t processors);

}  // namespace qx::sdk
