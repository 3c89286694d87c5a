#include "platform/websocket/websocket.h"

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "base/url/url.h"
#include "platform/http/stream.h"

namespace qx::websocket {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;

constexpr time::Duration kHandshakeTimeout = 45s;

// Lets Beast speak over an http::Stream. With TLS left to libcurl, qx need not load libssl at every start.
class Adapter {
 public:
  using executor_type = asio::io_context::executor_type;

  Adapter(asio::io_context& loop, std::unique_ptr<http::Stream> stream) : loop_(loop), stream_(std::move(stream)) {}

  executor_type get_executor() { return loop_.get_executor(); }
  void SetContext(const task::Context& context) { stream_->SetContext(context); }

  // Beast's codes cannot carry our errors, so a failure of the stream is kept aside.
  Error Explain(const beast::error_code& code) const {
    return health_ ? Fail("websocket: {}", code.message()) : health_.error();
  }

  size_t read_some(const auto& buffers, beast::error_code& code) {
    code = {};
    const asio::mutable_buffer buffer = firstOf<asio::mutable_buffer>(buffers);
    if (buffer.size() == 0) return 0;
    const Result<size_t> count = stream_->Read({static_cast<char*>(buffer.data()), buffer.size()});
    if (!count) return fail(count.error(), code);
    if (*count == 0) code = asio::error::eof;
    return *count;
  }

  size_t write_some(const auto& buffers, beast::error_code& code) {
    code = {};
    std::string bytes(asio::buffer_size(buffers), '\0');
    asio::buffer_copy(asio::buffer(bytes), buffers);
    const Status written = stream_->Write(bytes);
    return written ? bytes.size() : fail(written.error(), code);
  }

  // Beast wants the throwing forms declared, and never calls them.
  size_t read_some(const auto& buffers);
  size_t write_some(const auto& buffers);

  // The connection closes with the stream.
  friend void teardown(beast::role_type, Adapter&, beast::error_code& code) { code = {}; }
  [[maybe_unused]] friend void beast_close_socket(Adapter&) {}

 private:
  template <class Buffer>
  static Buffer firstOf(const auto& buffers) {
    for (const Buffer buffer : beast::buffers_range_ref(buffers)) {
      if (buffer.size() > 0) return buffer;
    }
    return {};
  }

  size_t fail(const Error& error, beast::error_code& code) {
    health_ = error;
    code = asio::error::connection_aborted;
    return 0;
  }

  asio::io_context& loop_;
  std::unique_ptr<http::Stream> stream_;
  Status health_;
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
