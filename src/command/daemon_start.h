#pragma once

#include "terminal/qxio/io.h"

namespace qx::command {

// Who tells of a failure: the step before every command, or the sign-in that has just saved a session.
enum class DaemonStarter { kPreRun, kSignIn };

// Starts the cache daemon in the background unless one runs. Commands go on without it, so a failure is only said on
// standard error, in the starter's words, and only once a process however often it is tried. Gives whether this call
// started one.
bool StartCacheDaemon(const qxio::IO& io, DaemonStarter starter);

}  // namespace qx::command
