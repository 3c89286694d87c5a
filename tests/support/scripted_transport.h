#pragma once

#include <deque>
#include <vector>

#include "platform/http/transport.h"

namespace qx {

// Gives the replies in their order, and the last one again and again. Not for use from several threads.
struct ScriptedTransport final : http::Transport {
  Result<http::Response> RoundTrip(const http::Request& request) override {
    Seen.push_back(request);
    Result<http::Response> reply = Replies.front();
    if (Replies.size() > 1) Replies.pop_front();
    return reply;
  }

  std::deque<Result<http::Response>> Replies;
  std::vector<http::Request> Seen;
};

}  // namespace qx
