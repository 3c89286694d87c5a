#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "base/io/stream.h"
#include "secrets/subprocess/masking/matcher.h"

namespace qx::masking {

inline constexpr std::string_view kMarker = "<concealed by Torvane>";

// Holds the bytes of one stream until they are released, and passes them on with a marker in place of every value.
// Occurrences that touch or overlap share one marker.
class Stream {
 public:
  Stream(const Matcher& matcher, io::Writer& destination) : matcher_(matcher), destination_(destination) {}

  void Append(std::string_view bytes);

  // The count of bytes appended, and of those that no later byte can make the start of a value.
  uint64_t Size() const { return state_.Position; }
  uint64_t Settled() const { return matcher_.Settled(state_); }
  size_t Held() const { return Size() - released_; }

  // Passes on the bytes before the position. Going past Settled lets the start of a value through, and so its rest.
  Status Release(uint64_t position);

 private:
  std::string_view takePlain(uint64_t position);

  const Matcher& matcher_;
  io::Writer& destination_;
  Matcher::State state_;
  std::deque<Span> found_;
  std::string tail_;  // the last bytes appended, at least those that are held
  uint64_t released_ = 0;
  bool afterMarker_ = false;
};

}  // namespace qx::masking
