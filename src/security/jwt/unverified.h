#pragma once

#include <string_view>

#include "security/jwt/jwt.h"

namespace qx::jwt {

// What an ES256 token says of itself. The signature is not checked, so the claims are fit only to be shown.
Result<SAJWT> UnverifiedClaims(std::string_view token);

}  // namespace qx::jwt
