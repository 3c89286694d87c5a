#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "base/result/result.h"
#include "base/time/time.h"

namespace qx::credential_file {

// Removes the pipe. It may be called more than once, and from any thread.
using CleanUp = std::function<Status()>;

// How long a second run waits for the first to give up the path.
inline constexpr time::Duration kLockWait = 5s;

// A secret for a tool that wants a file. A named pipe stands at the path, so that nothing lands on disk.
struct File {
  std::string Path;
  std::string Contents;
  mode_t FileMode = 0;  // 0 means 0600
  time::Duration LockWait = kLockWait;

  // Makes the pipe and any missing directories. The first reader gets the contents; there is no second delivery.
  // Until the clean-up, a lock file beside the path keeps other runs from putting their pipe there, so that two runs
  // of one tool never hand each other's secret over. A pipe that no run holds is a leftover and is replaced.
  Result<CleanUp> Init() const;
};

}  // namespace qx::credential_file
