#pragma once

#include <string_view>

// Whether a query has the shape of an ID: 26 letters and digits.
namespace qx::search {

// In lower case, for a vault, an item, a group or a token.
bool IsID(std::string_view query);

// In upper case, for a user or a service account.
bool IsUserID(std::string_view query);

}  // namespace qx::search
