#pragma once

#include <string>
#include <string_view>

#include "base/result/result.h"
#include "records/constraints/email.h"

// Checks of what the user typed. Their errors are the ends of sentences, which Error or the caller completes.
namespace qx::validator {

using constraints::ErrBlank;
using constraints::ErrEmpty;
inline constexpr Sentinel ErrUntrimmed{"has leading or trailing spaces."};
inline constexpr Sentinel ErrContainsSpaces{"can't contain spaces."};
inline constexpr Sentinel ErrInvalidName{
    "must start with a letter or underscore and contain only letters, digits, and underscores."};
using constraints::ErrNotEmail;

// For whatever names an account, vault, item, item type, document, user, group, server, token or environment.
using constraints::InspectQuery;

Status EnvironmentNameValidator(std::string_view name);
Status EnvironmentSecretNameValidator(std::string_view name);
Status InspectFlag(std::string_view value);

using constraints::InspectEmail;
Result<std::string> InspectEmailAndReturnValidEmail(std::string_view text);

// The usage error for a failed check, such as "Nothing to do. <item> is empty."
qx::Error Error(std::string_view placeholder, std::string_view value, const qx::Error& failure);

// InspectQuery, failing with that usage error.
Status RequireQuery(std::string_view placeholder, std::string_view query);

}  // namespace qx::validator
