#pragma once

#include "platform/websocket/websocket.h"
#include "records/model/notifier.h"
#include "velmo/api/hub.h"

namespace qx::api {

// For one thread at a time. It does not reconnect.
class NotifierConnection {
 public:
  explicit NotifierConnection(websocket::Connection socket) : socket_(std::move(socket)) {}

  // Waits for the next change to the account.
  Result<model::ClientMessage> Next();

 private:
  websocket::Connection socket_;
};

class NotifierAPI final : public Resource {
 public:
  using Resource::Resource;

  Result<NotifierConnection> Dial() const;
};

}  // namespace qx::api
