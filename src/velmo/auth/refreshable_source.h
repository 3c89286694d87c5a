#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "velmo/request/auth_source.h"

namespace qx::auth {

// Signs in anew. With force2FA it must not lean on a remembered device.
using SessionRefresher = std::function<Result<std::shared_ptr<model::Session>>(bool force2FA)>;

// A source that replaces a session which the service turned down. Requests that fail together share one sign-in. The
// refresher runs under the source's lock, so it must not send through this source.
class RefreshableAuthController : public request::AuthSource {
 public:
  // Without an active session, the first use signs in.
  RefreshableAuthController(std::shared_ptr<model::Session> activeSession, std::string serverURL,
                            SessionRefresher refresher);

  bool Failure(const model::Session& session, request::AuthFailureReason reason) override;
  std::string ServerURL() const override { return serverURL_; }
  Result<std::shared_ptr<model::Session>> Session() override;

 private:
  const std::string serverURL_;
  const SessionRefresher refresher_;

  std::mutex mutex_;
  std::shared_ptr<model::Session> activeSession_;
  bool force2FA_ = false;
};

}  // namespace qx::auth
