#pragma once

#include <deque>
#include <span>
#include <string>

#include "base/os/file.h"
#include "secrets/subprocess/masking/stream.h"

namespace qx::masking {

// Copies a child's output pipes to their destinations and conceals the values on the way. A byte is held back only
// while a value may begin with it, however long the child takes to write the rest; every other byte is passed on as
// soon as it is read. The output of each pipe is thus what replacing every value in all that it carried would give.
// It is a safety net: a value that is transformed or split between pipes gets through.
class Masker {
 public:
  explicit Masker(std::span<const std::string> values) : matcher_(values) {}
  Masker(const Masker&) = delete;

  // A new pipe's end for the child. The destination must outlive the masker.
  Result<os::File> AddStream(io::Writer& destination);

  // Copies until every pipe has ended, or until `stop` is readable or closed; either way what is held is then passed
  // on. A failed write ends nothing, but the first is the result; when the reader has gone, the child's pipe is closed.
  Status Run(const os::File& stop);

 private:
  struct Source {
    os::File Pipe;
    masking::Stream Stream;
  };

  Status copyOnce(const os::File& stop, std::span<char> buffer);
  void read(Source& source, std::span<char> buffer);
  void release(Source& source, uint64_t position);
  void keepFirst(const Error& failure);

  const Matcher matcher_;
  std::deque<Source> sources_;
  Status result_;
};

}  // namespace qx::masking
