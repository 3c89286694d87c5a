#pragma once

#include <boost/beast/core/flat_buffer.hpp>

#include <memory>
#include <string>

#include "base/io/stream.h"
#include "base/task/context.h"
#include "base/url/url.h"
#include "platform/http/reply.h"
#include "platform/http/socket.h"
#include "platform/tls/connection.h"

// Private to this package.
namespace qx::http {

// An open connection to a server, maybe through a proxy, with its TLS. For one thread at a time.
class Connection final : public io::Reader, public io::Writer {
 public:
  // Through the proxy of proxy.h. With `tunnel`, even an http server is reached through a CONNECT tunnel, as a
  // protocol that takes over the connection needs.
  static Result<std::unique_ptr<Connection>> Open(const url::URL& server, bool tunnel, const task::Context& context,
                                                  const Patience& patience);

  Result<size_t> Read(std::span<char> buffer) override;
  Status Write(std::string_view bytes) override;

  Socket& Wire() { return socket_; }
  // Whether the server's end of the stream came without TLS's close_notify.
  bool CutShort() const { return serverTLS_ != nullptr && serverTLS_->Cut(); }
  // Whether the TLS layer holds bytes read ahead of the next reply.
  bool Holding() const { return serverTLS_ != nullptr && serverTLS_->Holding(); }
  // Bytes read ahead of the next reply.
  boost::beast::flat_buffer& Buffer() { return buffer_; }

  // Plain http through a proxy: requests name the whole URL, and carry this, if not empty, as Proxy-Authorization.
  bool Forwarded() const { return forwarded_; }
  const std::string& ProxyAuthorization() const { return proxyAuthorization_; }

 private:
  explicit Connection(Socket socket) : socket_(std::move(socket)) {}
  Status tunnelTo(const url::URL& server);

  Socket socket_;
  std::unique_ptr<tls::Connection> proxyTLS_;
  std::unique_ptr<tls::Connection> serverTLS_;
  io::Reader* in_ = &socket_;
  io::Writer* out_ = &socket_;
  bool forwarded_ = false;
  std::string proxyAuthorization_;
  boost::beast::flat_buffer buffer_{kMaxReadBuffer};
};

// "host:port", with brackets around an IPv6 address.
std::string Authority(const url::URL& url);

}  // namespace qx::http
