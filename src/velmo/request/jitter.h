#pragma once

#include <functional>

#include "base/time/time.h"

namespace qx::request {

// A random extra wait, so that clients which collided do not retry in step.
struct Jitter {
  int MaxMilliseconds = 0;         // below 1: 250
  std::function<int(int)> Random;  // uniform in 0 to n-1; absent: the process's random source

  // Whole milliseconds from 0 to the maximum, both included.
  time::Duration Duration() const;
};

}  // namespace qx::request
