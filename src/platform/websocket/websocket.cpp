#include "platform/websocket/websocket.h"

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "base/url/url.h"
#include "platform/http/beast.h"
#include "platform/http/stream.h"

namespace qx::websocket {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;

constexpr time::Duration kHandshakeTimeout = 45s;

// Lets Beast speak over an http::Stream.
class Adapter {
 public:
  using executor_type = asio::io_context::executor_type;

  Adapter(asio::io_context& loop, std::unique_ptr<http::Stream> stream)
      : loop_(loop), stream_(std::move(stream)), beast_(*stream_, *stream_) {}

  executor_type get_executor() { return loop_.get_executor(); }
  void SetContext(const task::Context& context) { stream_->SetContext(context); }
  Error Explain(const beast::error_code& code) const { return beast_.Explain(code, "websocket: "); }

  size_t read_some(const auto& buffers, beast::error_code& code) { return beast_.read_some(buffers, code); }
  size_t write_some(const auto& buffers, beast::error_code& code) { return beast_.write_some(buffers, code); }

  // Beast wants the throwing forms declared, and never calls them.
  size_t read_some(const auto& buffers);
  size_t write_some(const auto& buffers);

  // The connection closes with the stream.
  friend void teardown(beast::role_type, Adapter&, beast::error_code& code) { code = {}; }
  [[maybe_unused]] friend void beast_close_socket(Adapter&) {}

 private:
  asio::io_context& loop_;
  std::unique_ptr<http::Stream> stream_;
  http::BeastStream beast_;
};

}  // namespace

struct Connection::State {
  explicit State(std::unique_ptr<http::Stream> stream) : Socket(Loop, std::move(stream)) {}

  asio::io_context Loop;  // never run: every operation is synchronous
  beast::websocket::stream<Adapter, /*deflateSupported=*/false> Socket;
};

Connection::Connection(std::unique_ptr<State> state) : state_(std::move(state)) {}
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;
Connection::~Connection() = default;

Result<Connection> Connection::Dial(std::string_view address) try {
  Result<url::URL> server = url::Parse(address);
  if (!server || (server->Scheme != "ws" && server->Scheme != "wss") || server->User) {
    return Fail("malformed ws or wss URL");
  }
  server->Scheme = server->Scheme == "wss" ? "https" : "http";

  auto state = std::make_unique<State>(QX_TRY(http::Dial(*server, task::Context().WithTimeout(kHandshakeTimeout))));
  beast::error_code code;
  state->Socket.handshake(server->Host, server->RequestURI(), code);
  if (code) return state->Socket.next_layer().Explain(code);
  return Connection(std::move(state));
} catch (const std::exception& exception) {
  return Fail("websocket: {}", exception.what());
}

Result<std::string> Connection::ReadMessage(const task::Context& context) try {
  state_->Socket.next_layer().SetContext(context);
  beast::flat_buffer message;
  beast::error_code code;
  state_->Socket.read(message, code);
  if (code) return state_->Socket.next_layer().Explain(code);
  return std::string(static_cast<const char*>(message.cdata().data()), message.size());
} catch (const std::exception& exception) {
  return Fail("websocket: {}", exception.what());
}

}  // namespace qx::websocket
