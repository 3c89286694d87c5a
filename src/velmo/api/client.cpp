#include "velmo/api/client.h"

namespace qx::api {

Client::Client(std::shared_ptr<request::AuthSource> auth, time::Clock& clock)
    : auth_(std::move(auth)), clock_(&clock) {}

Result<request::Request> Client::Bind(endpoint::Endpoint route) const {
  request::Request call = QX_TRY(std::move(route).Request(auth_));
  call.Clock = clock_;
  return call;
}

Status Client::SendRetryingDeadlocks(endpoint::Endpoint route) const {
  return QX_TRY(Bind(std::move(route))).DoEncryptedWithRetry();
}

Status Client::send(endpoint::Endpoint route, request::Out out) const {
  return QX_TRY(Bind(std::move(route))).DoEncrypted(out);
}

Status Client::sendLogged(endpoint::Endpoint route, request::Out out) const {
  return QX_TRY(Bind(std::move(route))).DoEncryptedTrustLog(out);
}

}  // namespace qx::api
