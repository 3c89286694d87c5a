#include "platform/http/connection.h"

#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/write.hpp>

#include "base/encoding/encoding.h"
#include "base/text/strings.h"
#include "platform/http/beast.h"
#include "platform/http/origin.h"
#include "platform/http/proxy.h"
#include "platform/http/reply.h"

namespace qx::http {
namespace {

namespace wire = boost::beast::http;

struct Proxy {
  std::string Host;
  std::string Port;
  bool Secure = false;
  std::string Authorization;
};

// Never quotes the address, which may hold a password.
Result<Proxy> proxyOf(const std::string& address) {
  const Result<url::URL> parsed = url::Parse(text::Contains(address, "://") ? address : "http://" + address);
  if (!parsed || parsed->Hostname().empty()) return Fail("the proxy address is malformed");
  if (parsed->Scheme != "http" && parsed->Scheme != "https") {
    return Fail("unsupported proxy scheme {}", Quote(parsed->Scheme));
  }
  Proxy proxy{.Host = parsed->Hostname(), .Port = parsed->Port(), .Secure = parsed->Scheme == "https"};
  if (proxy.Port.empty()) proxy.Port = proxy.Secure ? "443" : "1080";
  if (parsed->User) {
    proxy.Authorization = "Basic " + base64::Encode(parsed->User->Username + ":" + parsed->User->Password.value_or(""));
  }
  return proxy;
}

}  // namespace

std::string Authority(const url::URL& url) {
  const std::string host = url.Hostname();
  return fmt::format("{}:{}", text::Contains(host, ':') ? "[" + host + "]" : host, PortOf(url));
}

Result<std::unique_ptr<Connection>> Connection::Open(const url::URL& server, bool tunnel, const task::Context& context,
                                                     const Patience& patience) {
  const std::string proxyAddress = ProxyFor(server);
  std::optional<Proxy> proxy;
  if (!proxyAddress.empty()) proxy = QX_TRY(proxyOf(proxyAddress));

  Socket socket = QX_TRY(proxy ? Socket::Connect(proxy->Host, proxy->Port, context)
                               : Socket::Connect(server.Hostname(), PortOf(server), context));
  socket.SetContext(context);
  socket.SetPatience(patience);
  std::unique_ptr<Connection> connection(new Connection(std::move(socket)));
  const bool secure = server.Scheme == "https";
  if (proxy) {
    if (proxy->Secure) {
      connection->proxyTLS_ = QX_TRY(tls::Connection::Connect(connection->socket_, connection->socket_, proxy->Host),
                                     "connecting to the proxy");
      connection->in_ = connection->proxyTLS_.get();
      connection->out_ = connection->proxyTLS_.get();
    }
    connection->proxyAuthorization_ = proxy->Authorization;
    if (!secure && !tunnel) {
      connection->forwarded_ = true;
      return connection;
    }
    QX_TRY(connection->tunnelTo(server));
  }
  if (secure) {
    connection->serverTLS_ = QX_TRY(tls::Connection::Connect(*connection->in_, *connection->out_, server.Hostname()));
    connection->in_ = connection->serverTLS_.get();
    connection->out_ = connection->serverTLS_.get();
  }
  return connection;
}

Status Connection::tunnelTo(const url::URL& server) {
  wire::request<wire::empty_body> request(wire::verb::connect, Authority(server), 11);
  request.set(wire::field::host, Authority(server));
  if (!proxyAuthorization_.empty()) request.set(wire::field::proxy_authorization, proxyAuthorization_);

  BeastStream stream(*this, *this);
  beast::error_code code;
  wire::write(stream, request, code);
  if (code) return stream.Explain(code, "the proxy: ");

  // A tunnel's 2xx reply has no body, whatever it declares.
  ReplyReader reader(*this, buffer_, {.Bodiless = true});
  const Result<ReplyHead> reply = reader.ReadHead();
  if (!reply) return Fail("the proxy gave no tunnel: {}", reply.error());
  if (reply->StatusCode / 100 != 2) {
    return Fail("the proxy refused the tunnel: {} {}", reply->StatusCode, reply->Reason);
  }
  if (buffer_.size() > 0) return Fail("the proxy sent more than its reply to CONNECT");
  return {};
}

Result<size_t> Connection::Read(std::span<char> buffer) {
  socket_.Enter(Phase::kReceiving);
  return in_->Read(buffer);
}

Status Connection::Write(std::string_view bytes) {
  socket_.Enter(Phase::kSending);
  return out_->Write(bytes);
}

}  // namespace qx::http
