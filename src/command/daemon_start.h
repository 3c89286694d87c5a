#pragma once

#include "terminal/qxio/io.h"

namespace qx::command {

// Starts the cache daemon in the background unless one runs. Commands go on without it, so a failure is only said on
// standard error, and only once a process however often it is tried. Gives whether this call started one.
bool StartCacheDaemon(const qxio::IO& io);

}  // namespace qx::command
