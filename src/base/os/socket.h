#pragma once

#include <sys/types.h>

#include <string_view>

#include "base/os/file.h"
#include "base/task/context.h"

// Unix-domain stream sockets. They are non-blocking underneath, so File::SetContext bounds their reads and writes.
namespace qx::os {

// The context bounds the connecting only.
Result<File> DialUnix(std::string_view path, const task::Context& context = {});

// The socket has mode 0600 from the start. Fails when the path exists; closing does not remove it.
Result<File> ListenUnix(std::string_view path);

// Waits for a connection, or for the end of the listener's context.
Result<File> Accept(File& listener);

// Two connected sockets. Theirs is for a child process, and blocks as a program expects of its streams.
struct SocketPair {
  File Ours;
  File Theirs;
};
Result<SocketPair> MakeSocketPair();

// Ends both directions, waking whoever waits on the socket. Closing it would not.
void Shutdown(const File& socket);

struct Peer {
  pid_t ProcessID = 0;
  uid_t UserID = 0;
  gid_t GroupID = 0;
};
Result<Peer> PeerOf(const File& socket);

// The socket, if the process at its other end runs as our effective user. `what` names the socket in the error.
Result<File> OwnPeer(File socket, std::string_view what);

}  // namespace qx::os
