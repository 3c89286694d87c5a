#pragma once

#include <string>
#include <string_view>

namespace qx::qxio {

// Indents compact, well-formed JSON by two blanks a level and ends it with a line feed. An array without objects stays
// on one line when that fits in 80 columns.
std::string LayOutJSON(std::string_view compact, bool color);

}  // namespace qx::qxio
