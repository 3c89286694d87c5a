#pragma once

#include <memory>
#include <type_traits>

#include "velmo/endpoint/endpoint.h"
#include "velmo/request/request.h"

namespace qx::api {

// Sends routes over one auth source. Cheap to copy and safe from any thread. The template argument is the reply record;
// without one the reply is dropped. For the rarer ways of sending, Bind the route and see request::Request.
//   const auto vault = QX_TRY(client.Send<model::Vault>(endpoint::GetVault(id)));
class Client {
 public:
  explicit Client(std::shared_ptr<request::AuthSource> auth, time::Clock& clock = time::SystemClock());

  const std::shared_ptr<request::AuthSource>& Auth() const { return auth_; }
  Result<std::shared_ptr<model::Session>> Session() const { return auth_->Session(); }
  time::Clock& Clock() const { return *clock_; }

  Result<request::Request> Bind(endpoint::Endpoint route) const;

  // Sealed both ways; a refused session is renewed once where the source can do that.
  template <class Reply = void>
  Result<Reply> Send(endpoint::Endpoint route) const {
    return receive<Reply>(&Client::send, std::move(route));
  }

  // Send for a read that the replica may answer.
  template <class Reply>
  Result<Reply> Read(endpoint::Endpoint route, const request::Freshness& freshness) const {
    Reply reply{};
    request::Request call = QX_TRY(Bind(std::move(route)));
    QX_TRY(call.DoEncryptedWithEventualConsistencyRetry(&reply, freshness));
    return reply;
  }

  // A change answered with "{}" (request::Asked::Change, TokensChange) costs one more request for each object that it
  // changes, which reads its record back by ID through the gate; a deletion costs none. A read back that fails leaves
  // the change as it is, and only the debug log says so.

  // Send for a write that may run into a deadlock on the service.
  Status SendRetryingDeadlocks(endpoint::Endpoint route) const;

  // For a change that carries a trust-log entry, from inside the trust log's callback.
  template <class Reply = void>
  Result<Reply> SendLogged(endpoint::Endpoint route) const {
    return receive<Reply>(&Client::sendLogged, std::move(route));
  }

 private:
  using Sender = Status (Client::*)(endpoint::Endpoint, request::Out) const;
  Status send(endpoint::Endpoint route, request::Out out) const;
  Status sendLogged(endpoint::Endpoint route, request::Out out) const;
  Status sendAndLearn(Sender sender, endpoint::Endpoint route, request::Out out) const;
  void learn(const std::vector<request::Changed>& changes) const;

  template <class Reply>
  Result<Reply> receive(Sender sender, endpoint::Endpoint route) const {
    if constexpr (std::is_void_v<Reply>) {
      return sendAndLearn(sender, std::move(route), {});
    } else {
      Reply reply{};
      QX_TRY(sendAndLearn(sender, std::move(route), &reply));
      return reply;
    }
  }

  std::shared_ptr<request::AuthSource> auth_;
  time::Clock* clock_;
};

}  // namespace qx::api
