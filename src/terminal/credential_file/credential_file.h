#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "base/result/result.h"

namespace qx::credential_file {

// Removes the pipe. It may be called more than once, and from any thread.
using CleanUp = std::function<Status()>;

// A secret for a tool that wants a file. A named pipe stands at the path, so that nothing lands on disk.
struct File {
  std::string Path;
  std::string Contents;
  mode_t FileMode = 0;  // 0 means 0600

  // Makes the pipe and any missing directories. The first reader gets the contents; there is no second delivery.
  Result<CleanUp> Init() const;
};

}  // namespace qx::credential_file
