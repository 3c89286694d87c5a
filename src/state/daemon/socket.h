#pragma once

#include <string>

#include "base/os/file.h"
#include "base/task/context.h"

namespace qx::daemon {

// $QX_SOCK, or a file in the runtime directory, or failing that, in the configuration directory.
Result<std::string> SocketPath();

// Takes the place of any socket at that path, and of nothing else.
Result<os::File> Listen();

// These two refuse a process of another user.
Result<os::File> Accept(os::File& listener);
Result<os::File> Dial(const task::Context& context);

}  // namespace qx::daemon
