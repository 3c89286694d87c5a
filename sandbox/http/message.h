#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/url/url.h"
#include "platform/http/message.h"

namespace qx::sandbox {

struct Request {
  std::string Method;
  url::URL Target;
  http::Headers Header;
  std::string Body;
  int Connection = 0;  // the server numbers its connections from 1

  // The segments that stand for each "*" of a pattern such as "GET /api/v1/vault/*/item/*", if this request fits it.
  // The pattern "*" fits every request.
  std::optional<std::vector<std::string>> Match(std::string_view pattern) const;

  // The path and the query without the "__t" that makes each request new: what a proxy that records replies keeps
  // them by, so that it can give one again to the same question.
  std::string Asked() const;
};

struct Response {
  int Status = 200;
  std::string Body;
  http::Headers Header;
  // Makes the connection a WebSocket, which gets each text that this gives until it gives none.
  std::function<std::optional<std::string>()> NextMessage;
};

}  // namespace qx::sandbox
