#pragma once

#include <sys/types.h>

#include <string_view>

#include "base/result/result.h"
#include "base/time/time.h"

namespace qx::procinfo {

// Names one process for good, even when process ids are reused.
struct ProcessInfo {
  pid_t PID = 0;
  time::Time StartTime;  // whole seconds
};

// The process that stands for this terminal session: the session leader or, where that is the login program or out of
// reach, the highest ancestor below it.
Result<ProcessInfo> CurrentSessionInfo();

// The same for any process and session of a process table laid out like /proc.
Result<ProcessInfo> SessionInfo(std::string_view table, pid_t process, pid_t session);

}  // namespace qx::procinfo
