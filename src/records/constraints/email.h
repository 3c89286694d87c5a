#pragma once

#include <string_view>

#include "base/result/result.h"

// The checks of typed text that sign-in shares with the command line. Their errors continue a sentence about the text.
namespace qx::constraints {

inline constexpr Sentinel ErrEmpty{"is empty."};
inline constexpr Sentinel ErrBlank{"is blank."};
inline constexpr Sentinel ErrNotEmail{"isn't an email address."};

// Refuses a text that is empty or all white space.
Status InspectQuery(std::string_view query);

// Accepts percent escapes, and a display name before an address in angle brackets.
Status InspectEmail(std::string_view text);

}  // namespace qx::constraints
