#include "base/os/random.h"

#include <sys/random.h>

#include "base/os/error.h"

namespace qx::os {

Status FillRandom(std::span<char> buffer) {
  while (!buffer.empty()) {
    const ssize_t count = getrandom(buffer.data(), buffer.size(), 0);
    if (count < 0 && errno != EINTR) return SystemError("getrandom");
    if (count > 0) buffer = buffer.subspan(count);
  }
  return {};
}

}  // namespace qx::os
