#include <sys/socket.h>

#include "base/os/socket.h"
#include "fuzz/fuzz.h"
#include "peers/desktopapp/ipc/connection.h"
#include "platform/rpc/frame.h"

namespace qx::fuzz {

// The request that we make, then all that the app sends: the input in a frame, and then the input as it stands.
void Run(std::string_view input) {
  const size_t request = Choose(input, 4);
  os::SocketPair sockets = Must(os::MakeSocketPair());
  Must(rpc::WriteFrame(sockets.Theirs, input));
  Must(sockets.Theirs.Write(input));
  shutdown(sockets.Theirs.Descriptor(), SHUT_WR);

  ipc::Connection connection(std::move(sockets.Ours));
  if (request == 0) Ignore(connection.RequestAccounts());
  if (request == 1) Ignore(connection.WaitForAuthorization("account", 1min));
  if (request == 2) Ignore(connection.RequestDelegatedSession("account", {}));
  Ignore(connection.RequestDSecretProxy("account", "session"));

  if (const auto response = json::Decode<proto::NmhResponse>(input)) Must(json::Validate(json::Encode(*response)));
}

}  // namespace qx::fuzz
