#include "sandbox/http/acceptor.h"

#include <netinet/in.h>
#include <openssl/crypto.h>
#include <sys/socket.h>

#include "base/os/socket.h"

namespace qx::sandbox {

// Made by hand, as Asio's sockets would be inherited by the programs that tests start.
LoopbackListener::LoopbackListener() : Socket(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), "sandbox") {
  sockaddr_in address{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  socklen_t size = sizeof address;
  const int descriptor = Socket.Descriptor();
  if (bind(descriptor, generic, size) != 0 || listen(descriptor, SOMAXCONN) != 0 ||
      getsockname(descriptor, generic, &size) != 0) {
    Panic(os::SystemError("listen").Message());
  }
  Port = ntohs(address.sin_port);
}

Acceptor::Acceptor(os::File listener, Serve serve)
    : listener_(std::move(listener)), serve_(std::move(serve)), accepting_(task::Spawn([this] { acceptAll(); })) {}

Acceptor::~Acceptor() {
  os::Shutdown(listener_);
  accepting_.Wait();
  for (const Connection& connection : connections_) os::Shutdown(connection.Socket);
  for (const Connection& connection : connections_) connection.Done.Wait();
}

void Acceptor::acceptAll() {
  for (int number = 1;; ++number) {
    Result<os::File> accepted = os::Accept(listener_);
    if (!accepted) return;
    connections_.remove_if([](const Connection& connection) { return connection.Done.IsSet(); });
    Connection& connection = connections_.emplace_back(Connection{.Socket = *std::move(accepted)});
    connection.Done = task::Spawn([this, &socket = connection.Socket, number] {
      serve_(socket, number);
      os::Shutdown(socket);
      // Its OpenSSL state goes before the owner learns that it is done, as the process may end before the thread does.
      OPENSSL_thread_stop();
    });
  }
}

}  // namespace qx::sandbox
