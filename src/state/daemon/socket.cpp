#include "state/daemon/socket.h"

#include <unistd.h>

#include "base/os/env.h"
#include "base/os/path.h"
#include "base/os/socket.h"
#include "state/config/config.h"

namespace qx::daemon {
namespace {

std::string socketDirectory() {
  for (const std::string& directory : {os::Getenv("XDG_RUNTIME_DIR"), fmt::format("/var/run/user/{}", getuid()),
                                       fmt::format("/run/user/{}", getuid())}) {
    if (const Result<os::FileInfo> info = os::Stat(directory); info && info->IsDir()) return directory;
  }
  return config::ConfigDir().value_or("");
}

Result<os::File> ifOwn(os::File connection) { return os::OwnPeer(std::move(connection), "daemon socket"); }

}  // namespace

Result<std::string> SocketPath() {
  if (std::string path = os::Getenv("QX_SOCK"); !path.empty()) return path;
  const std::string directory = socketDirectory();
  if (directory.empty()) return Fail("Unable to determine socket path.");
  return path::Join(directory, "qx-daemon.sock");
}

Result<os::File> Listen() {
  const std::string path = QX_TRY(SocketPath());
  if (const Result<os::FileInfo> info = os::Lstat(path); info && info->IsSocket()) QX_TRY(os::Remove(path));
  return os::ListenUnix(path);
}

Result<os::File> Accept(os::File& listener) { return ifOwn(QX_TRY(os::Accept(listener))); }

Result<os::File> Dial(const task::Context& context) {
  const std::string path = QX_TRY(SocketPath());
  return ifOwn(QX_TRY(os::DialUnix(path, context)));
}

}  // namespace qx::daemon
