#include "sandbox/http/proxy.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include "base/os/socket.h"
#include "base/text/strings.h"

namespace qx::sandbox {
namespace {

// The host of "CONNECT host:port HTTP/1.1", once the whole head has been read.
Result<std::string> readConnect(os::File& client) {
  const std::vector<std::string> words = text::Split(QX_TRY(io::ReadLine(client)).value_or(""), " ");
  if (words.size() != 3 || words[0] != "CONNECT") return Fail("not a CONNECT request");
  while (!QX_TRY(io::ReadLine(client)).value_or("").empty()) continue;
  return std::string(text::CutLast(words[1], ":").Before);
}

Result<os::File> dialLoopback(int port) {
  os::File server(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), "stand-in");
  const sockaddr_in address{
      .sin_family = AF_INET, .sin_port = htons(static_cast<uint16_t>(port)), .sin_addr = {htonl(INADDR_LOOPBACK)}};
  if (connect(server.Descriptor(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return os::SystemError("connect");
  }
  return server;
}

void relay(os::File& from, os::File& to) {
  Ignore(io::Copy(from, to));
  os::Shutdown(to);
}

}  // namespace

Proxy::Proxy(LoopbackListener listener)
    : port_(listener.Port),
      acceptor_(std::move(listener.Socket), [this](os::File& client, int) { Ignore(tunnel(client)); }) {}

std::string Proxy::URL() const { return fmt::format("http://127.0.0.1:{}", port_); }

void Proxy::Route(std::string_view host, const Server& server) {
  const std::lock_guard lock(mutex_);
  ports_[std::string(text::TrimPrefix(host, "https://"))] = server.Port();
}

std::vector<std::string> Proxy::Hosts() const {
  const std::lock_guard lock(mutex_);
  return hosts_;
}

// Nothing listens on port 0.
int Proxy::portFor(const std::string& host) {
  const std::lock_guard lock(mutex_);
  hosts_.push_back(host);
  return ports_.contains(host) ? ports_.at(host) : 0;
}

Status Proxy::tunnel(os::File& client) {
  Result<os::File> server = dialLoopback(portFor(QX_TRY(readConnect(client))));
  if (!server) return client.Write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
  QX_TRY(client.Write("HTTP/1.1 200 OK\r\n\r\n"));

  const task::Event replied = task::Spawn([&] { relay(*server, client); });
  relay(client, *server);
  replied.Wait();
  return {};
}

}  // namespace qx::sandbox
