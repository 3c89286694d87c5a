#pragma once

#include "base/os/ending_signal.h"
#include "base/os/file.h"
#include "base/result/result.h"

namespace qx::prompt {

// While it lives, the terminal hands over every key at once, Ctrl-C included, and echoes none. The settings come back
// with the destructor, or just before a signal ends the process. Only one may be active at a time.
class RawMode {
 public:
  // With kLines only the echo goes: the terminal still edits lines, and Ctrl-C is a signal.
  enum class Input { kKeys, kLines };

  explicit RawMode(const os::File& terminal, Input input = Input::kKeys) : terminal_(terminal), input_(input) {}
  RawMode(const RawMode&) = delete;
  ~RawMode() { leave(); }

  Status Enter();

  // What Ctrl-Z would have done. Returns when the job is resumed.
  Status Suspend();

 private:
  void leave();

  const os::File& terminal_;
  Input input_;
  bool active_ = false;
  os::OnEndingSignal restoreOnSignal_;
};

}  // namespace qx::prompt
