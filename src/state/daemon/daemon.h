#pragma once

#include "base/io/stream.h"
#include "base/result/result.h"
#include "base/time/time.h"
#include "state/daemon/memory_cache.h"

// The user's one background process. It holds the object cache in memory and removes expired session files. A lock on
// its PID file decides which of several candidates stays.
namespace qx::daemon {

inline constexpr time::Duration kDefaultTimeout = 24h;

// A connection is closed once it has gone this long without finishing a call: idle, partway through a frame, or not
// taking its reply. It is longer than an HTTP request may stay silent, so that a command that waits on the service
// between two calls keeps its connection; a command whose connection went gets misses, and no failure.
inline constexpr time::Duration kIdleLimit = 2min;

// Connections served at once; one more is closed at once, which its command takes as a miss. The daemon raises its
// limit of open files to fit, where it may.
inline constexpr size_t kMaxConnections = 4096;

struct Limits {
  time::Duration Idle = kIdleLimit;
  size_t Connections = kMaxConnections;
  size_t Held = kMaxHeld;
};

// A command starts `qx daemon --background` in a session of its own, and that starts `qx daemon` and ends. The daemon
// is then nobody's child, and can never gain a terminal.
enum class ForkMode { kForeground = 0, kBackground = 1 };

// Starts this executable as `daemon` or `daemon --background`, without any of our descriptors and with only the
// variables that locate its files, and does not wait for it. Gives false when a daemon runs already.
Result<bool> StartDaemonProcess(ForkMode mode);

// Points the standard streams at /dev/null, so that the daemon keeps no pipe or terminal of its caller open.
Status DetachStandardStreams(bool keepStdout);

// Serves until no call has come for the time-out, or for ever when that is not positive. Returns at once when another
// daemon runs, and once it has said why when it cannot listen. Progress and problems go to the output, which is not
// used after the return. One thread serves every connection, reading each call as its bytes come; a call's answer is
// quick, as the cache is in memory. Ended by its time-out or by a signal (short of SIGKILL), it removes its socket and
// PID file where they are still its own; a signal then ends it as it would have.
void RunDaemon(io::Writer& output, time::Duration timeout, const Limits& limits = {});

}  // namespace qx::daemon
