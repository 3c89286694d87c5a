#pragma once

#include <string_view>

#include "base/result/result.h"
#include "records/model/signin.h"
#include "security/crypto/keyset.h"
#include "security/crypto/secret_bytes.h"
#include "security/crypto/secret_key.h"

namespace qx::api {

// The secrets of a user whose password nobody chooses, and the registration by which the service will know them.
struct NewIdentity {
  crypto::SecretBytes Password;
  crypto::SecretKey SecretKey;
  crypto::KeysetV1 Keyset;
  model::AuthRegistration Auth;

  static Result<NewIdentity> Generate(std::string_view email);
};

}  // namespace qx::api
