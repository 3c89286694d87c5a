#pragma once

#include <optional>
#include <string>

#include "base/result/result.h"
#include "security/paseto/paseto.h"

namespace qx::model {

// The key with which a service account shows whose rate limit its requests count against.
struct ThrottleSecret {
  std::optional<paseto::SecretKey> Secret;
  std::string UUID;  // under which the public key was registered
};

// A new token, good for an hour.
Result<std::string> GenerateSignedThrottleToken(const ThrottleSecret& secret);

}  // namespace qx::model
