#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result/result.h"
#include "base/task/context.h"

namespace qx::websocket {

// The client end of a WebSocket, without subprotocols or compression. For one thread at a time.
class Connection {
 public:
  // Takes a ws or wss URL. TLS and proxies are those of HTTP requests. The handshake may take 45 seconds.
  static Result<Connection> Dial(std::string_view address);

  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  ~Connection();

  // Waits for the next text or binary message, answering pings meanwhile. Any failure is final.
  Result<std::string> ReadMessage(const task::Context& context = {});

 private:
  struct State;
  explicit Connection(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace qx::websocket
