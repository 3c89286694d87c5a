#include <sys/socket.h>

#include <thread>

#include "base/os/socket.h"
#include "fuzz/fuzz.h"
#include "peers/desktopapp/ipc/connection.h"
#include "platform/rpc/frame.h"

namespace qx::fuzz {
namespace {

// Sends all that it can, and stops when the other end is closed.
void send(const os::File& socket, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(socket.Descriptor(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
}

}  // namespace

// The request that we make, then all that the app sends: the input in a frame, and then the input as it stands. It is
// sent as it is taken, from a thread of its own, since more than the socket holds would wait for ever.
void Run(std::string_view input) {
  const size_t request = Choose(input, 4);
  os::SocketPair sockets = Must(os::MakeSocketPair());
  std::thread app([&] {
    send(sockets.Theirs, Must(rpc::FrameStart({}, input.size())));
    send(sockets.Theirs, input);
    send(sockets.Theirs, input);
    shutdown(sockets.Theirs.Descriptor(), SHUT_WR);
  });
  {
    ipc::Connection connection(std::move(sockets.Ours));
    if (request == 0) Ignore(connection.RequestAccounts());
    if (request == 1) Ignore(connection.WaitForAuthorization("account", 1min));
    if (request == 2) Ignore(connection.RequestDelegatedSession("account", {}));
    Ignore(connection.RequestDSecretProxy("account", "session"));
  }
  app.join();

  if (const auto response = json::Decode<proto::NmhResponse>(input)) Must(json::Validate(json::Encode(*response)));
}

}  // namespace qx::fuzz
