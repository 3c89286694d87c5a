#pragma once

#include "base/result/result.h"

namespace qx::search {

// The one vault that a lookup found is an Environment. It travels inside a core error of the kind Validation.
inline constexpr Sentinel ErrEnvironmentVault{"This operation cannot be performed on Torvane Environments"};

}  // namespace qx::search
