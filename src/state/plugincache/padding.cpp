#include "state/plugincache/padding.h"

#include <cstdint>

namespace qx::plugincache {
namespace {

constexpr size_t kLengthSize = kPaddedSize - kMaxPayloadSize;

}  // namespace

Result<std::string> EncodePlaintextToConstantLength(std::string_view payload) {
  if (payload.size() > kMaxPayloadSize) return Fail("addition of padding to cache content failed");
  std::string padded(kPaddedSize, '\0');
  for (size_t i = 0; i < kLengthSize; ++i) padded[kLengthSize - 1 - i] = static_cast<char>(payload.size() >> 8 * i);
  payload.copy(&padded[kLengthSize], payload.size());
  return padded;
}

std::string DecodeConstantLengthPlaintext(std::string_view padded) {
  if (padded.size() != kPaddedSize) return "";
  uint64_t length = 0;
  for (const char byte : padded.substr(0, kLengthSize)) length = length << 8 | static_cast<uint8_t>(byte);
  return length > kMaxPayloadSize ? "" : std::string(padded.substr(kLengthSize, length));
}

}  // namespace qx::plugincache
