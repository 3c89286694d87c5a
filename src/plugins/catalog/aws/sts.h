#pragma once

#include <string_view>

#include "base/result/result.h"
#include "plugins/catalog/aws/credentials.h"
#include "plugins/catalog/aws/profile.h"

// The Security Token Service in the profile's region. What it issues lasts 15 minutes. Nothing is sent twice, since a
// one-time code counts only once.
namespace qx::aws {

// For the profile's MFA device.
Result<Credentials> GetSessionToken(const Credentials& signer, const Profile& profile, std::string_view code);

// For the profile's role.
Result<Credentials> AssumeRole(const Credentials& signer, const Profile& profile);

}  // namespace qx::aws
