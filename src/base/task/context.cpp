/*
 * Each context's state points to its parent's. The deadline is settled once, at creation, as the
 * earlier of its own and the parent's, while cancellation is looked up along the chain at every
 * check. Sleepers of all contexts share one mutex and condition variable, and each rechecks its
 * own context when woken.
 */
#include "base/task/context.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace qx::task {
namespace {

using Clock = std::chrono::steady_clock;

constexpr Clock::time_point kNever = Clock::time_point::max();

Clock::time_point after(time::Duration duration) {
  const Clock::time_point now = Clock::now();
  // Comparing with the room left before kNever avoids overflow: Duration::max() added to now would
  // not fit, so it gives kNever.
  return duration >= kNever - now ? kNever : now + duration;
}

// Cancelling is rare, so it simply wakes every sleeper to look at its own context.
struct Sleepers {
  std::mutex mutex;
  std::condition_variable wake;
};

Sleepers& sleepers() {
  static auto* shared = new Sleepers;
  return *shared;
}

}  // namespace

struct Context::State {
  std::shared_ptr<State> parent;
  Clock::time_point deadline = kNever;
  std::atomic<bool> canceled = false;
};

Context Context::WithCancel() const { return WithTimeout(time::Duration::max()); }

Context Context::WithTimeout(time::Duration timeout) const {
  Context child;
  child.state_ = std::make_shared<State>();
  child.state_->parent = state_;
  child.state_->deadline = std::min(after(timeout), state_ ? state_->deadline : kNever);
  return child;
}

void Context::Cancel() const {
  if (!state_) return;
  // Without the lock, the flag could change between a sleeper's check and its wait, and the
  // wake-up would be lost.
  const std::lock_guard lock(sleepers().mutex);
  state_->canceled = true;
  sleepers().wake.notify_all();
}

Status Context::Check() const {
  for (const State* state = state_.get(); state != nullptr; state = state->parent.get()) {
    if (state->canceled) return ErrCanceled;
  }
  // With no deadline Remaining() is nullopt, which never equals 0s.
  if (Remaining() == 0s) return ErrDeadlineExceeded;
  return {};
}

std::optional<time::Duration> Context::Remaining() const {
  if (!state_ || state_->deadline == kNever) return std::nullopt;
  return std::max<time::Duration>(state_->deadline - Clock::now(), 0s);
}

Status Context::Sleep(time::Duration duration) const {
  std::unique_lock lock(sleepers().mutex);
  sleepers().wake.wait_until(lock, std::min(after(duration), state_ ? state_->deadline : kNever),
                             [&] { return Done(); });
  return Check();
}

}  // namespace qx::task
