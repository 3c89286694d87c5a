#pragma once

#include <string>
#include <string_view>

namespace qx::url::internal {

// Percent-escapes every byte but letters, digits, "-_.~" and those to keep.
std::string Escape(std::string_view text, std::string_view keep);

}  // namespace qx::url::internal
