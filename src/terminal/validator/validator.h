#pragma once

#include <string>
#include <string_view>

#include "base/result/result.h"

// Checks of what the user typed. Their errors are the ends of sentences, which Error or the caller completes.
namespace qx::validator {

inline constexpr Sentinel ErrEmpty{"is empty."};
inline constexpr Sentinel ErrBlank{"is blank."};
inline constexpr Sentinel ErrUntrimmed{"has leading or trailing spaces."};
inline constexpr Sentinel ErrContainsSpaces{"can't contain spaces."};
inline constexpr Sentinel ErrInvalidName{
    "must start with a letter or underscore and contain only letters, digits, and underscores."};
inline constexpr Sentinel ErrNotEmail{"isn't an email address."};

// For whatever names an account, vault, item, item type, document, user, group, server, token or environment.
Status InspectQuery(std::string_view query);

Status EnvironmentNameValidator(std::string_view name);
Status EnvironmentSecretNameValidator(std::string_view name);
Status InspectFlag(std::string_view value);

// Accepts percent escapes, and a display name before an address in angle brackets.
Status InspectEmail(std::string_view text);
Result<std::string> InspectEmailAndReturnValidEmail(std::string_view text);

// The usage error for a failed check, such as "Nothing to do. <item> is empty."
qx::Error Error(std::string_view placeholder, std::string_view value, const qx::Error& failure);

// InspectQuery, failing with that usage error.
Status RequireQuery(std::string_view placeholder, std::string_view query);

}  // namespace qx::validator
