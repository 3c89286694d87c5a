#pragma once

#include <functional>
#include <memory>

#include "base/time/time.h"

namespace qx::task {

// Something that happens once, for other threads to wait on. Copies share their state.
class Event {
 public:
  Event();

  void Set() const;
  bool IsSet() const;
  void Wait() const;
  bool WaitFor(time::Duration timeout) const;  // false when the time ran out

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Runs the work on a thread that nobody joins and that takes no signals; the event is set when it is done. The work may
// still be running when the process ends, so it must own all that it touches. The thread may be one whose earlier work
// is done, so its thread-local state is as that work left it.
Event Spawn(std::function<void()> work);

}  // namespace qx::task
