#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result/result.h"

// One owner-only file a bookmark, in "trustlog" in the configuration directory.
namespace qx::trustlog {

Result<std::optional<std::string>> GetBookmark(std::string_view id);
Status WriteBookmark(std::string_view id, std::string_view bookmark);

}  // namespace qx::trustlog
