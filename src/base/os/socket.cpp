#include "base/os/socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "base/text/strings.h"

namespace qx::os {
namespace {

constexpr int kSocketFlags = SOCK_CLOEXEC | SOCK_NONBLOCK;

struct Endpoint {
  File socket;
  sockaddr_un address{.sun_family = AF_UNIX};

  const sockaddr* Address() const { return reinterpret_cast<const sockaddr*>(&address); }
};

Result<Endpoint> openEndpoint(std::string_view operation, std::string_view path) {
  Endpoint endpoint;
  if (path.empty() || text::Contains(path, '\0')) return SystemError(operation, path, EINVAL);
  if (path.size() >= sizeof endpoint.address.sun_path) return SystemError(operation, path, ENAMETOOLONG);
  path.copy(endpoint.address.sun_path, path.size());

  const int descriptor = socket(AF_UNIX, SOCK_STREAM | kSocketFlags, 0);
  if (descriptor < 0) return SystemError(operation, path);
  endpoint.socket = File(descriptor, std::string(path));
  return endpoint;
}

}  // namespace

Result<File> DialUnix(std::string_view path, const task::Context& context) {
  constexpr std::string_view kOperation = "dial unix";
  Endpoint endpoint = QX_TRY(openEndpoint(kOperation, path));
  while (connect(endpoint.socket.Descriptor(), endpoint.Address(), sizeof endpoint.address) != 0) {
    // A full backlog is not something that poll can wait for.
    if (errno != EAGAIN && errno != EINTR) return SystemError(kOperation, path);
    QX_TRY(context.Sleep(5ms), "{} {}", kOperation, path);
  }
  return std::move(endpoint.socket);
}

Result<File> ListenUnix(std::string_view path) {
  constexpr std::string_view kOperation = "listen unix";
  Endpoint endpoint = QX_TRY(openEndpoint(kOperation, path));
  // Linux gives the file that bind makes the mode of the socket itself.
  QX_TRY(endpoint.socket.Chmod(0600));
  const int descriptor = endpoint.socket.Descriptor();
  if (bind(descriptor, endpoint.Address(), sizeof endpoint.address) != 0 || listen(descriptor, SOMAXCONN) != 0) {
    return SystemError(kOperation, path);
  }
  return std::move(endpoint.socket);
}

Result<File> Accept(File& listener) {
  while (true) {
    QX_TRY(listener.Await(POLLIN));
    const int descriptor = accept4(listener.Descriptor(), nullptr, nullptr, kSocketFlags);
    if (descriptor >= 0) return File(descriptor, listener.Name());
    if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) return SystemError("accept", listener.Name());

    // A listener that was shut down stays readable for ever.
    pollfd state{.fd = listener.Descriptor()};
    if (poll(&state, 1, 0) > 0) return SystemError("accept", listener.Name(), ESHUTDOWN);
  }
}

Result<SocketPair> MakeSocketPair() {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return SystemError("socketpair");
  fcntl(ends[0], F_SETFL, O_NONBLOCK);
  return SocketPair{File(ends[0], "socket"), File(ends[1], "socket")};
}

void Shutdown(const File& socket) { shutdown(socket.Descriptor(), SHUT_RDWR); }

Result<Peer> PeerOf(const File& socket) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (getsockopt(socket.Descriptor(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
    return SystemError("getsockopt", socket.Name());
  }
  return Peer{credentials.pid, credentials.uid, credentials.gid};
}

Result<File> OwnPeer(File socket, std::string_view what) {
  const uid_t peer = QX_TRY(PeerOf(socket)).UserID;
  if (peer != geteuid()) return Fail("the other end of the {} belongs to user {}", what, peer);
  return socket;
}

}  // namespace qx::os
