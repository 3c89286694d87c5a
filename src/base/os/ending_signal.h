#pragma once

#include <csignal>
#include <string_view>

namespace qx::os {

// Work that a signal which ends the process must not skip: removing a temporary that holds a secret, giving the
// terminal its settings back. While any is armed, every signal whose default is to end the process (those of the user,
// the terminal, timers and limits, the real-time ones, and the faults) first does the work, on whichever thread it
// reaches, and then ends the process as it would have, with the same signal. Signals that are ignored, or that someone
// else handles, stay as they are; such a handler, and any other end that can run code, calls RunArmed itself. After
// SIGKILL nothing runs. At most kMaxArmed are armed at once; past that, arming does nothing.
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

  // Does the armed work now, for an end that no handler of ours sees. It allocates nothing and takes no lock, so a
  // signal handler and the exit of a process out of memory may call it, on any thread.
  static void RunArmed();

  void Disarm();

 private:
  explicit OnEndingSignal(int slot) : slot_(slot) {}

  int slot_ = -1;
};

// Holds back, on this thread, the signals that an armed OnEndingSignal sees, faults aside, until it goes; one that came
// meanwhile then arrives. Around making a file and arming its removal, so that no signal falls between the two. Our
// other threads block every signal, so one sent to the process waits too.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
  ~EndingSignalsHeld();

 private:
  sigset_t previous_;
};

}  // namespace qx::os
