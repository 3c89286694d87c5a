#pragma once

#include <string_view>

namespace qx::document {

// Whether a YAML 1.1 or 1.2 reader might take this unquoted scalar for a number, flag, date or null.
bool IsYAMLLiteral(std::string_view scalar);

}  // namespace qx::document
