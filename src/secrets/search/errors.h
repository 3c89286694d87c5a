#pragma once

#include <string_view>

#include "base/result/result.h"

namespace qx::search {

// The one vault that a lookup found is an Environment. It travels inside a core error of the kind Validation.
inline constexpr Sentinel ErrEnvironmentVault{"This operation cannot be performed on Torvane Environments"};

// A reference names an item that is archived or deleted.
inline Error InactiveItemError(std::string_view vault, std::string_view item) {
  return Fail(
      "could not find item {} in vault {}, because it has been deleted or archived. Please restore the item if you "
      "want to use it with secret provisioning",
      item, vault);
}

}  // namespace qx::search
