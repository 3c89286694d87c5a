#pragma once

#include <memory>
#include <string_view>

#include "velmo/auth/refreshable_source.h"
#include "velmo/auth/signin.h"

namespace qx::auth {

// Signs in with the same credentials each time.
SessionRefresher NewCredentialsSessionRefresher(
    const std::shared_ptr<const credentials::SigninCredentials>& credentials, const model::Device& device,
    const SigninOptions& options = {});

// Starts from the session that an earlier process saved for the token, and saves each new one. It sends nothing yet.
// A device ID in the token becomes that of the whole process.
Result<std::shared_ptr<request::AuthSource>> NewServiceAccountAuthSource(std::string_view token);

}  // namespace qx::auth
