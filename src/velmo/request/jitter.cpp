/*
 * Draws a whole number of milliseconds, adding one because the random source leaves out its upper
 * bound.
 */
#include "velmo/request/jitter.h"

#include "security/random/random.h"

namespace qx::request {

time::Duration Jitter::Duration() const {
  const int outcomes = (MaxMilliseconds < 1 ? 250 : MaxMilliseconds) + 1;
  return 1ms * (Random ? Random(outcomes) : random::Intn(outcomes));
}

}  // namespace qx::request
