#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"

namespace qx::text {

// The elements of one record of comma-separated values, in which double quotes protect commas. An empty text has none.
Result<std::vector<std::string>> SplitCSV(std::string_view text);

}  // namespace qx::text
