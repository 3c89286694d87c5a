#pragma once

#include <csignal>
#include <vector>

#include "base/result/result.h"

namespace qx::subprocess {

// While it lives, signals have no effect of their own and wait to be taken. It leaves alone the faults, and the signals
// that have a handler already, such as the profiler's. Only one may exist at a time.
class SignalTrap {
 public:
  SignalTrap();
  SignalTrap(const SignalTrap&) = delete;
  ~SignalTrap();

  struct Caught {
    int Number = 0;
    // Every time since the last Take, a terminal sent it to our whole process group.
    bool FromTerminal = false;
  };

  // Waits for a signal, and gives the lowest of those caught; repeats count once. Gives number 0 after a Wake.
  Caught Take();

  // From any thread.
  static void Wake();

  // Lets a stop signal have its usual effect, and returns when the process is continued.
  void Stop(int number);

 private:
  struct Replaced {
    int Number;
    struct sigaction Action;
  };

  std::vector<Replaced> replaced_;
  sigset_t mask_;
};

constexpr bool IsStopSignal(int number) { return number == SIGTSTP || number == SIGTTIN || number == SIGTTOU; }

}  // namespace qx::subprocess
