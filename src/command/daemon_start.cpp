#include "command/daemon_start.h"

#include <atomic>

#include "base/log/log.h"
#include "state/daemon/daemon.h"

namespace qx::command {

bool StartCacheDaemon(const qxio::IO& io) {
  static std::atomic<bool> reported = false;
  const Result<bool> spawned = daemon::StartDaemonProcess(daemon::ForkMode::kBackground);
  if (spawned) {
    if (*spawned) log::Debug("daemon process spawned");
    return *spawned;
  }
  log::Debug("couldn't start daemon", {{"err", spawned.error()}});
  if (!reported.exchange(true)) Ignore(io.Stderr().Print("couldn't start daemon: {}\n", spawned.error()));
  return false;
}

}  // namespace qx::command
