#include "platform/websocket/websocket.h"

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <array>

#include "base/url/url.h"
#include "platform/http/beast.h"
#include "platform/http/stream.h"

namespace qx::websocket {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;

constexpr time::Duration kHandshakeTimeout = 45s;

// Follows the frames in the server's bytes, to count those that carry no data: control frames and empty ones.
class FrameCounter {
 public:
  // The frames whose headers end in these bytes.
  size_t Count(std::string_view bytes) {
    size_t counted = 0;
    while (!bytes.empty()) {
      if (payloadLeft_ > 0) {
        const size_t skipped = std::min<uint64_t>(payloadLeft_, bytes.size());
        bytes.remove_prefix(skipped);
        payloadLeft_ -= skipped;
        continue;
      }
      head_[headSize_++] = static_cast<uint8_t>(bytes.front());
      bytes.remove_prefix(1);
      if (headSize_ < 2) continue;
      const uint8_t shortLength = head_[1] & 0x7f;
      const size_t lengthSize = shortLength == 126 ? 2 : shortLength == 127 ? 8 : 0;
      if (headSize_ < 2 + lengthSize + ((head_[1] & 0x80) != 0 ? 4 : 0)) continue;
      uint64_t length = lengthSize == 0 ? shortLength : 0;
      for (size_t i = 0; i < lengthSize; ++i) length = length << 8 | head_[2 + i];
      if ((head_[0] & 0x08) != 0 || length == 0) ++counted;
      payloadLeft_ = length;
      headSize_ = 0;
    }
    return counted;
  }

 private:
  std::array<uint8_t, 14> head_{};
  size_t headSize_ = 0;
  uint64_t payloadLeft_ = 0;
};

// Lets Beast speak over an http::Stream. Beast answers pings and skips empty fragments without returning, so this is
// where the caller's deadline and the limit on frames without data are kept.
class Adapter {
 public:
  using executor_type = asio::io_context::executor_type;

  Adapter(asio::io_context& loop, std::unique_ptr<http::Stream> stream)
      : loop_(loop), stream_(std::move(stream)), beast_(*stream_, *stream_) {}

  executor_type get_executor() { return loop_.get_executor(); }
  void SetContext(const task::Context& context) {
    context_ = context;
    stream_->SetContext(context);
  }
  // From the end of the handshake, the bytes are frames.
  void StartCounting() { counting_ = true; }
  Error Explain(const beast::error_code& code) const {
    return health_ ? beast_.Explain(code, "websocket: ") : health_.error();
  }

  size_t read_some(const auto& buffers, beast::error_code& code) {
    code = {};
    if (const Status alive = context_.Check(); !alive) return fail(alive.error(), code);
    asio::mutable_buffer buffer;
    for (const asio::mutable_buffer each : beast::buffers_range_ref(buffers)) {
      if (each.size() > 0) {
        buffer = each;
        break;
      }
    }
    if (buffer.size() == 0) return 0;
    size_t count = 0;
    if (!held_.empty()) {
      count = held_.copy(static_cast<char*>(buffer.data()), buffer.size());
      held_.erase(0, count);
    } else {
      count = beast_.read_some(buffer, code);
      if (code) return count;
    }
    const std::string_view bytes(static_cast<const char*>(buffer.data()), count);
    if (!headersEnded_) {
      // Frames that came with the reply wait, so that the counting begins with the first of them.
      if (const size_t end = headersEnd(bytes); end != std::string_view::npos) {
        headersEnded_ = true;
        held_.assign(bytes.substr(end));
        count = end;
      }
    } else if (counting_ && !admit(frames_.Count(bytes))) {
      return fail(Fail("more than {} control or empty frames within {}", kMaxEmptyFrames,
                       time::FormatDuration(kEmptyFramesWindow)),
                  code);
    }
    return count;
  }

  size_t write_some(const auto& buffers, beast::error_code& code) {
    code = {};
    if (const Status alive = context_.Check(); !alive) return fail(alive.error(), code);
    return beast_.write_some(buffers, code);
  }

  // Beast wants the throwing forms declared, and never calls them.
  size_t read_some(const auto& buffers);
  size_t write_some(const auto& buffers);

  // The connection closes with the stream.
  friend void teardown(beast::role_type, Adapter&, beast::error_code& code) { code = {}; }
  [[maybe_unused]] friend void beast_close_socket(Adapter&) {}

 private:
  size_t fail(const Error& error, beast::error_code& code) {
    if (health_) health_ = WithContext(error, "websocket");
    code = asio::error::connection_aborted;
    return 0;
  }

  // Just past the blank line that ends the reply's headers, if these bytes hold it.
  size_t headersEnd(std::string_view bytes) {
    constexpr std::string_view kEnd = "\r\n\r\n";
    for (size_t i = 0; i < bytes.size(); ++i) {
      matched_ = bytes[i] == kEnd[matched_] ? matched_ + 1 : bytes[i] == '\r' ? 1 : 0;
      if (matched_ == kEnd.size()) return i + 1;
    }
    return std::string_view::npos;
  }

  bool admit(size_t emptyFrames) {
    if (window_.Elapsed() >= kEmptyFramesWindow) {
      window_ = {};
      emptyFrames_ = 0;
    }
    emptyFrames_ += emptyFrames;
    return emptyFrames_ <= kMaxEmptyFrames;
  }

  asio::io_context& loop_;
  std::unique_ptr<http::Stream> stream_;
  http::BeastStream beast_;
  task::Context context_;
  Status health_;
  size_t matched_ = 0;
  bool headersEnded_ = false;
  bool counting_ = false;
  std::string held_;
  FrameCounter frames_;
  time::Stopwatch window_;
  size_t emptyFrames_ = 0;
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
  state->Socket.next_layer().StartCounting();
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
