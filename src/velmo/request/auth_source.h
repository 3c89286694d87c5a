#pragma once

#include <memory>
#include <string>

#include "base/result/result.h"

namespace qx::model {
class Session;
}

namespace qx::request {

enum class AuthFailureReason {
  kSessionRefused = 1,        // code 401
  kSecondFactorRequired = 2,  // code 451
};

// Where requests get their session. Implementations are safe from any thread.
class AuthSource {
 public:
  virtual ~AuthSource() = default;

  // Reports that the service turned the session down. True when asking for Session() again is worth a second send.
  virtual bool Failure(const model::Session& session, AuthFailureReason reason) = 0;

  virtual std::string ServerURL() const = 0;

  // Never null. It may have to sign in first.
  virtual Result<std::shared_ptr<model::Session>> Session() = 0;
};

}  // namespace qx::request
