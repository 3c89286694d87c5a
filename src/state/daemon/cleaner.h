#pragma once

#include "base/time/time.h"
#include "state/daemon/memory_cache.h"

namespace qx::daemon {

// Removes expired session files, until four passes have failed.
class Cleaner {
 public:
  explicit Cleaner(Report report) : report_(std::move(report)) {}

  // Gives the time until the next run.
  time::Duration Run();

 private:
  bool pass();
  void complain(const Error& error);

  Report report_;
  int failures_ = 0;
};

}  // namespace qx::daemon
