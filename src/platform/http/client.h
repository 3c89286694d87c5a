#pragma once

#include <memory>
#include <string>

#include "base/result/result.h"
#include "base/time/time.h"
#include "platform/http/message.h"
#include "platform/http/transport.h"

namespace qx::http {

// A request that got no reply. It reads like `Get "https://host/path": connection refused`.
struct URLError : ErrorDetail {
  URLError(std::string operation, std::string url, Error err)
      : Op(std::move(operation)), URL(std::move(url)), Err(std::move(err)) {}
  std::string Message() const override;
  const Error* Cause() const override { return &Err; }

  std::string Op;
  std::string URL;  // with its query, but without any password
  Error Err;        // never holds the path or the query
};

// Sends requests and follows up to 10 redirects. `http::Client{}` is the default client. Safe from any thread.
struct Client {
  std::shared_ptr<http::Transport> Transport;  // null: DefaultTransport() at the time of each request
  time::Duration Timeout{};                    // for a whole request, its reply's body included; 0 is as below
  bool KeepsMethod = false;                    // a redirect that would turn the request into a GET is the reply

  // A reply of any status is a success, and every failure is a URLError; one that Timeout, kCallDeadline or the
  // budget of a file's call ended says which, and IsTimeout holds. Once a redirect leaves the request's scheme,
  // host and port, only headers that cannot be credentials go along.
  Result<Response> Do(Request request) const;
  Result<Response> Get(std::string url) const;
};

}  // namespace qx::http
