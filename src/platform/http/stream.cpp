#include "platform/http/stream.h"

#include "platform/http/connection.h"
#include "platform/http/transport.h"

namespace qx::http {
namespace {

class TunnelStream final : public Stream {
 public:
  explicit TunnelStream(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

  void SetContext(task::Context context) override { connection_->Wire().SetContext(std::move(context)); }

  // What the proxy or the server sent after its reply comes first.
  Result<size_t> Read(std::span<char> buffer) override {
    boost::beast::flat_buffer& ahead = connection_->Buffer();
    if (ahead.size() == 0) return connection_->Read(buffer);
    const size_t count = std::min(buffer.size(), ahead.size());
    std::memcpy(buffer.data(), ahead.data().data(), count);
    ahead.consume(count);
    return count;
  }

  Status Write(std::string_view bytes) override { return connection_->Write(bytes); }

 private:
  std::unique_ptr<Connection> connection_;
};

}  // namespace

Result<std::unique_ptr<Stream>> Dial(const url::URL& server, const task::Context& context) {
  if (server.Scheme != "http" && server.Scheme != "https") {
    return Fail("unsupported protocol scheme {}", Quote(server.Scheme));
  }
  if (server.Hostname().empty()) return Fail("no host in request URL");
  std::unique_ptr<Connection> connection = QX_TRY(Connection::Open(server, true, context, {.Silence = kSilenceLimit}));
  // The protocol that takes over keeps its own time: a quiet connection may be a healthy one.
  connection->Wire().SetPatience({});
  return std::make_unique<TunnelStream>(std::move(connection));
}

}  // namespace qx::http
