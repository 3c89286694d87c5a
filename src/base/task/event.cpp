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

namespace {

// A thread whose work is done waits for the next, as a new one costs a clone and a stack, whose pages glibc gives back
// as a thread ends: a read's report of the item's use would start one just after the TLS settings' has ended. One
// waits at most; it is never destroyed, as it outlives the end of main.
struct Idle {
  std::mutex Mutex;
  std::condition_variable Given;
  bool Waiting = false;
  std::function<void()> Next;
};

Idle& idle() {
  static auto& instance = *new Idle;
  return instance;
}

void serve(std::function<void()> job) {
  Idle& waiting = idle();
  while (true) {
    std::exchange(job, nullptr)();
    std::unique_lock lock(waiting.Mutex);
    if (waiting.Waiting) return;
    waiting.Waiting = true;
    waiting.Given.wait(lock, [&] { return waiting.Next != nullptr; });
    job = std::exchange(waiting.Next, nullptr);
  }
}

}  // namespace

Event Spawn(std::function<void()> work) {
  Event done;
  std::function<void()> job = [done, work = std::move(work)]() mutable {
    std::exchange(work, nullptr)();
    done.Set();
  };
  {
    Idle& waiting = idle();
    const std::lock_guard lock(waiting.Mutex);
    if (waiting.Waiting) {
      waiting.Waiting = false;
      waiting.Next = std::move(job);
      waiting.Given.notify_one();
      return done;
    }
  }

  // A thread inherits the signal mask of the one that starts it, and keeps it from one work to the next.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  try {
    StartThread([job = std::move(job)]() mutable { serve(std::move(job)); }).detach();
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
