#include "secrets/subprocess/masking/stream.h"

#include <algorithm>

namespace qx::masking {

void Stream::Append(std::string_view bytes) {
  if (Held() <= tail_.size() / 2) tail_.erase(0, tail_.size() - Held());
  tail_ += bytes;
  matcher_.Feed(state_, bytes, found_);
}

std::string_view Stream::takePlain(uint64_t position) {
  if (position <= released_) return {};
  const std::string_view plain = std::string_view(tail_).substr(tail_.size() - Held(), position - released_);
  released_ = position;
  afterMarker_ = false;
  return plain;
}

Status Stream::Release(uint64_t position) {
  matcher_.Forget(state_, position);
  std::string masked;
  for (; !found_.empty() && found_.front().Begin < position; found_.pop_front()) {
    masked += takePlain(found_.front().Begin);
    if (!std::exchange(afterMarker_, true)) masked += kMarker;
    released_ = std::max(released_, found_.front().End);
  }
  const std::string_view plain = takePlain(position);
  if (!masked.empty()) return destination_.Write(masked.append(plain));
  return plain.empty() ? Status() : destination_.Write(plain);
}

}  // namespace qx::masking
