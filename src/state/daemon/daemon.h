#pragma once

#include "base/io/stream.h"
#include "base/result/result.h"
#include "base/time/time.h"

// The user's one background process. It holds the object cache in memory and removes expired session files. A lock on
// its PID file decides which of several candidates stays.
namespace qx::daemon {

inline constexpr time::Duration kDefaultTimeout = 24h;

// A command starts `qx daemon --background` in a session of its own, and that starts `qx daemon` and ends. The daemon
// is then nobody's child, and can never gain a terminal.
enum class ForkMode { kForeground = 0, kBackground = 1 };

// Starts this executable as `daemon` or `daemon --background`, without any of our descriptors and with only the
// variables that locate its files, and does not wait for it. Gives false when a daemon runs already.
Result<bool> StartDaemonProcess(ForkMode mode);

// Points the standard streams at /dev/null, so that the daemon keeps no pipe or terminal of its caller open.
Status DetachStandardStreams(bool keepStdout);

// Serves until no call has come for the time-out, or for ever when that is not positive. Returns at once when another
// daemon runs. Progress and problems go to the output, which is not used after the return.
void RunDaemon(io::Writer& output, time::Duration timeout);

}  // namespace qx::daemon
