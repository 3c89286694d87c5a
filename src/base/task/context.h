#pragma once

#include <memory>
#include <optional>

#include "base/result/result.h"
#include "base/time/time.h"

namespace qx::task {

inline constexpr Sentinel ErrCanceled{"context canceled"};
inline constexpr Sentinel ErrDeadlineExceeded{"context deadline exceeded"};

// Tells work when to give up. Copies share their state and are safe from any thread. The default never ends.
class Context {
 public:
  Context() = default;

  // Children end when this one does, or earlier.
  Context WithCancel() const;
  Context WithTimeout(time::Duration timeout) const;

  // Ends this context and its children. Does nothing to the default context.
  void Cancel() const;

  bool CanEnd() const { return state_ != nullptr; }
  bool Done() const { return !Check().ok(); }

  // Fails with ErrCanceled or ErrDeadlineExceeded once the context has ended.
  Status Check() const;

  // The time left until the deadline, if there is one; never negative.
  std::optional<time::Duration> Remaining() const;

  // Fails as soon as the context ends.
  Status Sleep(time::Duration duration) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace qx::task
