#pragma once

#include <span>

#include "base/result/result.h"

namespace qx::os {

// Fills the buffer from the kernel's secure random source.
Status FillRandom(std::span<char> buffer);

}  // namespace qx::os
