#pragma once

#include "base/url/url.h"
#include "platform/http/connection.h"
#include "platform/http/message.h"
#include "platform/http/transport.h"

// Private to this package.
namespace qx::http {

struct Exchange {
  Result<Response> Reply = Response{};
  bool Sent = false;      // some of the request may have reached the server
  bool Answered = false;  // a byte of the reply arrived
  bool Reusable = false;  // the reply was read whole, and the connection may carry another
};

// Runs one exchange on the connection.
Exchange Transfer(Connection& connection, const url::URL& target, const Request& request,
                  const TransportOptions& options);

// Checks what Transfer would refuse to send, before any connection is made.
Status CheckRequest(const Request& request);

}  // namespace qx::http
