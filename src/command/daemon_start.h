#pragma once

#include "terminal/qxio/io.h"

namespace qx::command {

// Who tells of a failure: the step before a command; the same step before a command that may sign in and start the
// daemon again, which holds its report back until the command has run; or that sign-in, once it has saved a session.
enum class DaemonStarter { kPreRun, kPreRunOfSignIn, kSignIn };

// Starts the cache daemon in the background unless one runs. Commands go on without it, so a failure is only said on
// standard error, in the starter's words, and only once a process however often it is tried. Gives whether this call
// started one.
bool StartCacheDaemon(const qxio::IO& io, DaemonStarter starter);

// Says the failure that the step before the command held back, unless one was said since.
void SayHeldDaemonFailure(const qxio::IO& io);

}  // namespace qx::command
