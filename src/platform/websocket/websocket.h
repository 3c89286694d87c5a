#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result/result.h"
#include "base/task/context.h"
#include "base/time/time.h"

namespace qx::websocket {

// Frames that carry no data, pings and empty fragments, are answered or skipped as they come; more than this many
// within the window is a flood, and fails the read.
inline constexpr size_t kMaxEmptyFrames = 100;
inline constexpr time::Duration kEmptyFramesWindow = 1s;

// The client end of a WebSocket, without subprotocols or compression. For one thread at a time.
class Connection {
 public:
  // Takes a ws or wss URL. TLS and proxies are those of HTTP requests. The handshake may take 45 seconds.
  static Result<Connection> Dial(std::string_view address);

  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  ~Connection();

  // Waits for the next text or binary message, answering pings meanwhile, until the context ends. Any failure is final.
  Result<std::string> ReadMessage(const task::Context& context = {});

 private:
  struct State;
  explicit Connection(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace qx::websocket
