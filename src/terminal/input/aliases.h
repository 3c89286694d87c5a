#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qx::input {

// The other names of a verb, which are the same in every group: "ls" for "list", and so on.
std::vector<std::string> CommandAliases(std::string_view verb);

}  // namespace qx::input
