#pragma once

#include <utility>

namespace qx {

// Runs an action on every way out of a scope, unless it was cancelled.
template <class Action>
class [[nodiscard]] Cleanup {
 public:
  Cleanup(Action action) : action_(std::move(action)) {}
  Cleanup(const Cleanup&) = delete;
  Cleanup& operator=(const Cleanup&) = delete;
  ~Cleanup() {
    if (armed_) action_();
  }

  void Cancel() { armed_ = false; }

 private:
  Action action_;
  bool armed_ = true;
};

}  // namespace qx
