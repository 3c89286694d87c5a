#pragma once

#include <string_view>

namespace qx::decryptedvaultitem {

// A whole number of at most 100, and below 0 only for a password of no character class that its username takes up.
// Length and variety raise it; holding the username, or being a common password, lowers it.
double CalculatePasswordStrength(std::string_view username, std::string_view password);

// The score as an item's overview holds it: not below 0, for an item of a lower score could never be saved.
double OverviewPasswordStrength(std::string_view username, std::string_view password);

}  // namespace qx::decryptedvaultitem
