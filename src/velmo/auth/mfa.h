#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "velmo/auth/signin.h"

namespace qx::auth {

// Answers the first factor on offer of: the desktop app's device secret, our own, TOTP, a sent code, Duo. Gives the
// device secret with which the service rewards the last three; it may be empty.
Result<std::string> AnswerSecondFactor(const model::VerifyAuthResponse& offer, std::shared_ptr<model::Session> session,
                                       const credentials::SigninCredentials& credentials, const model::Device& device,
                                       const SigninOptions& options);

// Eight characters that prove, for one session, that we hold the device secret.
Result<std::string> ComputeDSHMAC(std::string_view sessionID, std::string_view deviceSecret);

}  // namespace qx::auth
