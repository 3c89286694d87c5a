#include "base/os/ending_signal.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <utility>

namespace qx::os {
namespace {

// Those whose default ends the process, besides the real-time ones. SIGXFSZ is among them where it is not ignored.
constexpr int kEnding[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                           SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                           SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

// Raised by the process's own instruction, or by abort, they cannot wait: one held back would end it unhandled.
constexpr int kFaults[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

// The library keeps those below SIGRTMIN for itself.
template <class Function>
void forEachEnding(const Function& function) {
  for (const int number : kEnding) function(number);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) function(number);
}

// A handler may run on any thread and may read only these: a slot is filled before it is marked armed.
enum : int { kFree, kFilling, kArmed };
// Zero from the start, with no constructor: one that cleared the states at start-up wrote a page of each slot, sixteen
// page faults of every run.
struct Slot {
  std::atomic<int> State = kFree;
  void (*Function)() = nullptr;
  char Path[PATH_MAX] = {};
};
constinit std::array<Slot, OnEndingSignal::kMaxArmed> slots{};

void runArmed() {
  const int saved = errno;
  for (Slot& slot : slots) {
    if (slot.State.load() != kArmed) continue;
    if (slot.Function != nullptr) {
      slot.Function();
    } else {
      unlink(slot.Path);
    }
  }
  errno = saved;
}

void endAfterWork(int number) {
  runArmed();
  // Blocked until the handler returns, and then it has its default effect. A fault is met this way too, before its
  // instruction runs again, so that one which would not come again on return (a breakpoint's) still ends the process.
  std::signal(number, SIG_DFL);
  std::raise(number);
}

// Installing and restoring the handlers, which only arming and disarming do.
std::mutex& guard() {
  static auto& mutex = *new std::mutex;
  return mutex;
}
int armed = 0;
bool installed[NSIG];

void install() {
  forEachEnding([](int number) {
    struct sigaction current = {};
    if (sigaction(number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
    struct sigaction action = {};
    action.sa_handler = endAfterWork;
    // On a stack of its own where the thread has one, as a fault may come of a spent stack.
    action.sa_flags = SA_RESTART | SA_ONSTACK;
    sigfillset(&action.sa_mask);
    installed[number] = sigaction(number, &action, nullptr) == 0;
  });
}

void restore() {
  forEachEnding([](int number) {
    struct sigaction current = {};
    if (!std::exchange(installed[number], false) || sigaction(number, nullptr, &current) != 0) return;
    if (current.sa_handler == endAfterWork) std::signal(number, SIG_DFL);
  });
}

int arm(void (*function)(), std::string_view path) {
  if (path.size() >= PATH_MAX || path.find('\0') != std::string_view::npos) return -1;
  const std::lock_guard lock(guard());
  for (int index = 0; index < OnEndingSignal::kMaxArmed; ++index) {
    Slot& slot = slots[index];
    if (slot.State.load() != kFree) continue;
    slot.State = kFilling;
    slot.Function = function;
    path.copy(slot.Path, path.size());
    slot.Path[path.size()] = '\0';
    slot.State = kArmed;
    if (armed++ == 0) install();
    return index;
  }
  return -1;
}

}  // namespace

OnEndingSignal::OnEndingSignal(OnEndingSignal&& other) noexcept : slot_(std::exchange(other.slot_, -1)) {}

OnEndingSignal& OnEndingSignal::operator=(OnEndingSignal&& other) noexcept {
  if (this != &other) {
    Disarm();
    slot_ = std::exchange(other.slot_, -1);
  }
  return *this;
}

OnEndingSignal OnEndingSignal::Remove(std::string_view path) { return OnEndingSignal(arm(nullptr, path)); }

OnEndingSignal OnEndingSignal::Call(void (*function)()) { return OnEndingSignal(arm(function, {})); }

void OnEndingSignal::RunArmed() { runArmed(); }

EndingSignalsHeld::EndingSignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  forEachEnding([&](int number) {
    if (std::find(std::begin(kFaults), std::end(kFaults), number) == std::end(kFaults)) sigaddset(&held, number);
  });
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

EndingSignalsHeld::~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

void OnEndingSignal::Disarm() {
  if (slot_ < 0) return;
  const std::lock_guard lock(guard());
  slots[std::exchange(slot_, -1)].State = kFree;
  if (--armed == 0) restore();
}

}  // namespace qx::os
