#include "secrets/subprocess/masking/sieve.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qx::masking {
namespace {

constexpr size_t kLongestGram = sizeof(uint64_t);
constexpr size_t kLongestStride = 16;
constexpr size_t kFewestWords = 512;

uint64_t load(const char* bytes, size_t size) {
  uint64_t gram = 0;
  std::memcpy(&gram, bytes, size);
  return gram;
}

// The top bits of the hash choose a word of the filter, and these two bits of that word.
uint64_t hashOf(uint64_t gram) { return gram * 0x9e3779b97f4a7c15; }
int firstBit(uint64_t hash) { return hash >> 32 & 63; }
int secondBit(uint64_t hash) { return hash >> 38 & 63; }

}  // namespace

Sieve::Sieve(std::span<const std::string_view> values) {
  // Longer grams are rarer by chance; shorter ones allow a longer stride.
  const size_t shortest = values.front().size();
  const size_t gramSize = shortest <= 7 ? std::min<size_t>(shortest, 4) : std::min(shortest - 3, kLongestGram);
  stride_ = std::min(shortest - gramSize + 1, kLongestStride);
  gramMask_ = load("\xff\xff\xff\xff\xff\xff\xff\xff", gramSize);

  words_.resize(std::bit_ceil(std::max(values.size() * stride_, kFewestWords)));
  wordShift_ = 64 - std::countr_zero(words_.size());
  for (const std::string_view value : values) {
    for (size_t offset = 0; offset < stride_; ++offset) {
      const uint64_t hash = hashOf(load(value.data() + offset, gramSize));
      words_[hash >> wordShift_] |= uint64_t{1} << firstBit(hash) | uint64_t{1} << secondBit(hash);
    }
  }
}

Sieve::Window Sieve::Next(std::string_view text, size_t from) const {
  const char* const bytes = text.data();
  const size_t size = text.size();
  const uint64_t* const words = words_.data();
  size_t sample = from + stride_ - 1;
  for (; sample + kLongestGram <= size; sample += stride_) {
    const uint64_t hash = hashOf(load(bytes + sample, kLongestGram) & gramMask_);
    const uint64_t word = words[hash >> wordShift_];
    if (word >> firstBit(hash) & word >> secondBit(hash) & 1) return {sample + 1 - stride_, sample + 1};
  }
  return {sample + 1 - stride_, size};
}

}  // namespace qx::masking
