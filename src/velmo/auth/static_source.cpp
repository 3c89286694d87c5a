/*
 * Presents one fixed session as a request source, for calls that have to run on exactly that
 * session, such as those made during a sign-in.
 */
#include "velmo/auth/static_source.h"

#include "core/url/address.h"
#include "records/model/session.h"

namespace qx::auth {
namespace {

class StaticSessionAuthController final : public request::AuthSource {
 public:
  explicit StaticSessionAuthController(std::shared_ptr<model::Session> session) : session_(std::move(session)) {}

  // Keeps the session even after a refusal.
  bool Failure(const model::Session&, request::AuthFailureReason) override { return false; }
  // Derived from the session at each call, so the session must not be null.
  std::string ServerURL() const override { return url::NormalizeSignInAddress(session_->RawURL); }
  Result<std::shared_ptr<model::Session>> Session() override { return session_; }

 private:
  const std::shared_ptr<model::Session> session_;
};

}  // namespace

std::shared_ptr<request::AuthSource> NewStaticSessionAuthController(std::shared_ptr<model::Session> session) {
  return std::make_shared<StaticSessionAuthController>(std::move(session));
}

}  // namespace qx::auth
