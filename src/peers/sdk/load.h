#pragma once

#include "base/task/context.h"
#include "peers/sdk/core.h"

namespace qx::sdk {

// A new instance of the core, which is compiled into qx.
Result<CorePtr> LoadCore(const task::Context& context);

}  // namespace qx::sdk
