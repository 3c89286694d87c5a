#pragma once

#include <chrono>
#include <deque>
#include <span>
#include <string>

#include "base/os/file.h"
#include "secrets/subprocess/masking/stream.h"

namespace qx::masking {

// How long the possible start of a value waits for its rest.
inline constexpr time::Duration kBufferDelay = 50ms;

// Copies a child's output pipes to their destinations and conceals the values on the way. Only bytes that may be the
// start of a value are held back, and whatever came after them on any pipe, so that the order of the output is kept.
// It is a safety net: a value that is transformed, split between pipes or written too slowly gets through.
class Masker {
 public:
  explicit Masker(std::span<const std::string> values) : matcher_(values) {}
  Masker(const Masker&) = delete;

  // A new pipe's end for the child. The destination must outlive the masker.
  Result<os::File> AddStream(io::Writer& destination);

  // Copies until every pipe has ended, or until they are idle and `stop` is readable or closed. A failed write ends
  // nothing, but the first is the result; when the reader has gone, the child's pipe is closed too.
  Status Run(const os::File& stop);

 private:
  using Clock = std::chrono::steady_clock;

  struct Source {
    os::File Pipe;
    masking::Stream Stream;
  };

  // What one read brought.
  struct Frame {
    Source* From;
    uint64_t End;
    Clock::time_point Due;
  };

  Status copyOnce(const os::File& stop, std::span<char> buffer);
  void read(Source& source, std::span<char> buffer);
  void releaseSettled();
  void release(Source& source, uint64_t position);
  void keepFirst(const Error& failure);

  const Matcher matcher_;
  std::deque<Source> sources_;
  std::deque<Frame> frames_;
  Status result_;
};

}  // namespace qx::masking
