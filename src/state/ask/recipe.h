#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result/result.h"
#include "security/spg/spg.h"

namespace qx::ask {

// A recipe of 1 to 64 characters that requires each named class and leaves out ambiguous characters. The names, in any
// case, are letters, uppercase, lowercase, digits, symbols and ambiguous. No list at all means letters, digits,
// symbols.
Result<spg::CharRecipe> NewPasswordRecipe(int64_t length, const std::optional<std::vector<std::string>>& classes);

}  // namespace qx::ask
