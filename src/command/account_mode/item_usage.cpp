/*
 * Lets sessions register a function that waits for their pending item usage reports, and runs
 * those functions within one shared time budget. The list is global to the process and guarded by
 * a mutex; waiting empties it, so each registered function is taken once.
 */
#include "command/account_mode/item_usage.h"

#include <mutex>
#include <utility>

#include "base/task/event.h"

namespace qx::command {
namespace {

struct Reporters {
  std::mutex Mutex;
  std::vector<ItemUsageReporter> List;
};

Reporters& reporters() {
  static Reporters instance;
  return instance;
}

// Taking the list out under the lock means that the slow waiting happens without holding it.
std::vector<ItemUsageReporter> takeReporters() {
  const std::lock_guard lock(reporters().Mutex);
  return std::exchange(reporters().List, {});
}

}  // namespace

void TrackItemUsageReporting(ItemUsageReporter reporter) {
  const std::lock_guard lock(reporters().Mutex);
  reporters().List.push_back(std::move(reporter));
}

void WaitForPendingItemUsageReports(time::Duration budget) {
  // The clock starts here: if 300 ms of a 1 s budget are gone, the next wait gets 700 ms.
  const auto timeLeft = [budget, stopwatch = time::Stopwatch()] { return budget - stopwatch.Elapsed(); };
  std::vector<ItemUsageReporter> pending = takeReporters();
  if (pending.empty()) return;
  // All of them drain at once, and this thread waits for the last, as most commands have only one.
  ItemUsageReporter last = std::move(pending.back());
  pending.pop_back();
  std::vector<task::Event> finished;
  finished.reserve(pending.size());
  for (ItemUsageReporter& reporter : pending) {
    // The task owns copies of the clock and the function, as this call may return before it ends.
    finished.push_back(task::Spawn([timeLeft, wait = std::move(reporter)] {
      if (const time::Duration left = timeLeft(); left > 0s) wait(left);
    }));
  }
  if (const time::Duration left = timeLeft(); left > 0s) last(left);
  for (const task::Event& event : finished) {
    if (!event.WaitFor(timeLeft())) return;
  }
}

}  // namespace qx::command
