/*
 * Hands one session to many requests, drops it when a request reports it as refused, and has the
 * refresher sign in when the next one asks.
 */
#include "velmo/auth/refreshable_source.h"

#include "records/model/session.h"

namespace qx::auth {

RefreshableAuthController::RefreshableAuthController(std::shared_ptr<model::Session> activeSession,
                                                     std::string serverURL, SessionRefresher refresher)
    : serverURL_(std::move(serverURL)), refresher_(std::move(refresher)), activeSession_(std::move(activeSession)) {}

bool RefreshableAuthController::Failure(const model::Session& session, request::AuthFailureReason reason) {
  const std::lock_guard lock(mutex_);
  // Never cleared again, so each later sign-in by this source is also told to force the second
  // factor.
  if (reason == request::AuthFailureReason::kSecondFactorRequired) force2FA_ = true;
  // A slower request may report a session that has been replaced already.
  if (activeSession_ && activeSession_->UUID == session.UUID) activeSession_.reset();
  return true;
}

Result<std::shared_ptr<model::Session>> RefreshableAuthController::Session() {
  const std::lock_guard lock(mutex_);
  // A failed sign-in leaves the pointer null, and the next call tries afresh.
  if (!activeSession_) activeSession_ = QX_TRY(refresher_(force2FA_));
  return activeSession_;
}

}  // namespace qx::auth
