#pragma once

#include <string>
#include <string_view>

#include "base/result/result.h"

// Every payload is stored at one size, so that the size of a file tells nothing about it.
namespace qx::plugincache {

inline constexpr size_t kPaddedSize = 4096;
inline constexpr size_t kMaxPayloadSize = kPaddedSize - 8;

// The length in 8 bytes, big-endian, then the payload, then zeros.
Result<std::string> EncodePlaintextToConstantLength(std::string_view payload);

// Empty for anything that is not a padded payload.
std::string DecodeConstantLengthPlaintext(std::string_view padded);

}  // namespace qx::plugincache
