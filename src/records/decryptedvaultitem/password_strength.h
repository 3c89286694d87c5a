#pragma once

#include <string_view>

namespace qx::decryptedvaultitem {

// A whole number from 0 to 100. Length and variety raise it; holding the username, or being a common password, lowers
// it.
double CalculatePasswordStrength(std::string_view username, std::string_view password);

}  // namespace qx::decryptedvaultitem
