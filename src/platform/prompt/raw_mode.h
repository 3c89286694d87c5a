#pragma once

#include <string>
#include <string_view>

#include "base/os/ending_signal.h"
#include "base/os/file.h"
#include "base/result/result.h"

namespace qx::prompt {

// While it lives, the terminal hands over every key at once, Ctrl-C included, and echoes none. The settings come back
// with the destructor, or just before a signal ends the process. A stop gives them back too, as the shell that takes
// the terminal expects; once the job goes on in the foreground they are set again, as the shell set its own meanwhile.
// Only one may be active at a time.
class RawMode {
 public:
  // With kLines only the echo goes: the terminal still edits lines, and Ctrl-C and Ctrl-Z are signals.
  enum class Input { kKeys, kLines };

  explicit RawMode(const os::File& terminal, Input input = Input::kKeys) : terminal_(terminal), input_(input) {}
  RawMode(const RawMode&) = delete;
  ~RawMode() { leave(); }

  // The question, written again to that file when the job goes on after a stop, since the shell has drawn its own
  // lines meanwhile. Takes effect with the next Enter.
  void ShowOnResume(const os::File& where, std::string_view text);

  Status Enter();

  // What Ctrl-Z would have done. Returns when the job is resumed.
  Status Suspend();

 private:
  void leave();

  const os::File& terminal_;
  Input input_;
  bool active_ = false;
  int resumeDescriptor_ = -1;
  std::string resumeText_;
  os::OnEndingSignal restoreOnSignal_;
};

}  // namespace qx::prompt
