#pragma once

#include <string_view>

namespace qx::os {

// Work that a signal which ends the process must not skip: removing a temporary that holds a secret, giving the
// terminal its settings back. While any is armed, the signals whose default is to end the process (hang-up, interrupt,
// quit, termination, abort, a broken pipe, an alarm, the user signals) first do the work, on whichever thread they
// reach, and then end the process as they would have. Signals that are ignored, or that someone else handles, stay as
// they are; after SIGKILL nothing runs. At most kMaxArmed are armed at once; past that, arming does nothing.
class OnEndingSignal {
 public:
  static constexpr int kMaxArmed = 16;

  OnEndingSignal() = default;
  OnEndingSignal(OnEndingSignal&& other) noexcept;
  OnEndingSignal& operator=(OnEndingSignal&& other) noexcept;
  ~OnEndingSignal() { Disarm(); }

  // Removes the path, as it is then named.
  static OnEndingSignal Remove(std::string_view path);
  // Calls the function, which may only do what a signal handler may.
  static OnEndingSignal Call(void (*function)());

  void Disarm();

 private:
  explicit OnEndingSignal(int slot) : slot_(slot) {}

  int slot_ = -1;
};

}  // namespace qx::os
