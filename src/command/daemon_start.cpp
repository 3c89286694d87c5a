#include "command/daemon_start.h"

#include <atomic>

#include "base/log/log.h"
#include "state/daemon/daemon.h"

namespace qx::command {

bool StartCacheDaemon(const qxio::IO& io, DaemonStarter starter) {
  static std::atomic<bool> reported = false;
  const Result<bool> spawned = daemon::StartDaemonProcess(daemon::ForkMode::kBackground);
  if (spawned) {
    if (*spawned) log::Debug("daemon process spawned");
    return *spawned;
  }
  log::Debug("couldn't start daemon", {{"err", spawned.error()}});
  if (reported.exchange(true)) return false;
  const std::string_view words = starter == DaemonStarter::kSignIn ? "Couldn't start daemon" : "couldn't start daemon";
  Ignore(io.Stderr().Print("{}: {}\n", words, spawned.error()));
  return false;
}

}  // namespace qx::command
