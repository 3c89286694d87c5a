/*
 * Starts the cache daemon and reports at most one failed start per process on standard error. One
 * mutex guards the shared state: a failure ahead of a sign-in command is parked in held, and a
 * later failing start that reports its own error drops the parked one, so the two never both
 * appear.
 */
#include "command/daemon_start.h"

#include <mutex>
#include <optional>

#include "base/log/log.h"
#include "state/daemon/daemon.h"

namespace qx::command {
namespace {

std::mutex reporting;
bool reported = false;
std::optional<Error> held;

}  // namespace

bool StartCacheDaemon(const qxio::IO& io, DaemonStarter starter) {
  const Result<bool> spawned = daemon::StartDaemonProcess(daemon::ForkMode::kBackground);
  if (spawned) {
    if (*spawned) log::Debug("daemon process spawned");
    return *spawned;
  }
  log::Debug("couldn't start daemon", {{"err", spawned.error()}});
  // Taken after the spawn attempt, so the lock covers the report and not the process start.
  const std::lock_guard lock(reporting);
  if (reported) return false;
  if (starter == DaemonStarter::kPreRunOfSignIn) {
    held = spawned.error();
    return false;
  }
  reported = true;
  held.reset();
  const std::string_view words = starter == DaemonStarter::kSignIn ? "Couldn't start daemon" : "couldn't start daemon";
  Ignore(io.Stderr().Print("{}: {}\n", words, spawned.error()));
  return false;
}

void SayHeldDaemonFailure(const qxio::IO& io) {
  const std::lock_guard lock(reporting);
  if (reported || !held) return;
  reported = true;
  Ignore(io.Stderr().Print("couldn't start daemon: {}\n", *held));
  held.reset();
}

}  // namespace qx::command
