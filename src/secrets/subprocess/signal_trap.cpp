#include "secrets/subprocess/signal_trap.h"

#include <semaphore.h>

#include <atomic>
#include <cerrno>

#include "base/list/list.h"

namespace qx::subprocess {
namespace {

constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

// A handler may run on any thread, and may use little else than these. The semaphore is never destroyed, since a
// handler or a Wake can still be under way when the trap ends.
// Per signal, whether it was caught and whether anyone but a terminal sent it, set and taken in one step each, so that
// a signal caught while another is taken is never credited to the terminal.
constexpr unsigned kCaught = 1;
constexpr unsigned kSentByOthers = 2;
std::atomic<unsigned> caught[NSIG];
sem_t wakeUps;

// What a terminal sends to a whole process group: its keys, a resize, and a background job's use of it. A hang-up goes
// to the session's leader alone.
constexpr int kFromTerminals[] = {SIGINT, SIGQUIT, SIGTSTP, SIGWINCH, SIGTTIN, SIGTTOU};

void record(int number, siginfo_t* info, void*) {
  const int saved = errno;
  const bool fromTerminal = info != nullptr && info->si_code == SI_KERNEL && list::Contains(kFromTerminals, number);
  caught[number].fetch_or(fromTerminal ? kCaught : kCaught | kSentByOthers);
  sem_post(&wakeUps);
  errno = saved;
}

void catchSignal(int number) {
  struct sigaction action = {};
  action.sa_sigaction = record;
  action.sa_flags = SA_RESTART | SA_SIGINFO;
  sigfillset(&action.sa_mask);
  sigaction(number, &action, nullptr);
}

}  // namespace

SignalTrap::SignalTrap() {
  [[maybe_unused]] static const int initialised = sem_init(&wakeUps, 0, 0);
  for (int number = 1; number < NSIG; ++number) {
    caught[number] = 0;
    struct sigaction previous = {};
    if (number == SIGKILL || number == SIGSTOP || list::Contains(kFaults, number)) continue;
    if (sigaction(number, nullptr, &previous) != 0) continue;
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && number != SIGCHLD) continue;
    replaced_.push_back({number, previous});
    catchSignal(number);
  }
  // A mask left by our parent could hide the end of the child.
  sigset_t none;
  sigemptyset(&none);
  pthread_sigmask(SIG_SETMASK, &none, &mask_);
}

SignalTrap::~SignalTrap() {
  pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
  for (const Replaced& replaced : replaced_) sigaction(replaced.Number, &replaced.Action, nullptr);
}

SignalTrap::Caught SignalTrap::Take() {
  while (sem_wait(&wakeUps) != 0) continue;
  for (int number = 1; number < NSIG; ++number) {
    if (const unsigned marks = caught[number].exchange(0); marks != 0) return {number, (marks & kSentByOthers) == 0};
  }
  return {};
}

void SignalTrap::Wake() { sem_post(&wakeUps); }

void SignalTrap::Stop(int number) {
  std::signal(number, SIG_DFL);
  std::raise(number);
  catchSignal(number);
  // As in the kernel, continuing discards the stop signals that were still waiting.
  for (int other = 1; other < NSIG; ++other) {
    if (IsStopSignal(other)) caught[other] = 0;
  }
}

}  // namespace qx::subprocess
