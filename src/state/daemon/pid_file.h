#pragma once

#include <optional>
#include <string>

#include "base/os/file.h"

namespace qx::daemon {

// The lock that makes a process the daemon. The kernel releases it however the process ends, so the ID in the file is
// only for people.
class PIDFile {
 public:
  // In $XDG_RUNTIME_DIR, or else in the session directory.
  static Result<std::string> Path();

  static Result<bool> IsHeld();

  // Nothing when another process holds it.
  static Result<std::optional<PIDFile>> Acquire();

  // Removes the file and releases the lock.
  Status Remove();

 private:
  explicit PIDFile(os::File file) : file_(std::move(file)) {}
  static Result<os::File> open();
  bool isAtItsPath() const;

  os::File file_;
};

}  // namespace qx::daemon
