#include "base/task/event.h"

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/task/thread.h"

namespace qx::task {

struct Event::State {
  std::mutex mutex;
  std::condition_variable changed;
  bool set = false;
};

Event::Event() : state_(std::make_shared<State>()) {}

void Event::Set() const {
  const std::shared_ptr<State> state = state_;  // a woken waiter may destroy this event
  const std::lock_guard lock(state->mutex);
  state->set = true;
  state->changed.notify_all();
}

bool Event::IsSet() const {
  const std::lock_guard lock(state_->mutex);
  return state_->set;
}

void Event::Wait() const {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [&] { return state_->set; });
}

bool Event::WaitFor(time::Duration timeout) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, timeout, [&] { return state_->set; });
}

Event Spawn(std::function<void()> work) {
  // A thread inherits the signal mask of the one that starts it.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);

  Event done;
  try {
    StartThread([done, work = std::move(work)]() mutable {
      std::exchange(work, nullptr)();
      done.Set();
    }).detach();
  } catch (const std::system_error& error) {
    // Under a limit on memory or on processes the system says only "Resource temporarily unavailable".
    const bool exhausted = error.code() == std::errc::resource_unavailable_try_again;
    Panic(fmt::format("cannot start a thread{}: {}", exhausted ? ", for want of memory or of processes" : "",
                      error.what()));
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return done;
}

}  // namespace qx::task
