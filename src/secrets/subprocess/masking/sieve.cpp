#include "secrets/subprocess/masking/sieve.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace qx::masking {
namespace {

constexpr size_t kLongestGram = sizeof(uint64_t);
constexpr size_t kLongestStride = 16;
constexpr size_t kFewestWords = 512;
constexpr uint64_t kMultiplier = 0x9e3779b97f4a7c15;

uint64_t load(const char* bytes, size_t size) {
  uint64_t gram = 0;
  std::memcpy(&gram, bytes, size);
  return gram;
}

// Words with up to three bits set. Looking one up is quicker than three shifts.
constexpr auto kPatterns = [] {
  std::array<uint64_t, 1024> patterns{};
  uint64_t seed = 1;
  for (uint64_t& pattern : patterns) {
    for (int bit = 0; bit < 3; ++bit) pattern |= uint64_t{1} << ((seed = (seed + 1) * kMultiplier) >> 58);
  }
  return patterns;
}();

// The bits of the filter that stand for a gram. They share a word, so that a test is one load.
struct Probe {
  Probe(uint64_t gram, size_t wordMask)
      : Word(gram * kMultiplier >> 34 & wordMask), Bits(kPatterns[gram * kMultiplier >> 54]) {}

  size_t Word;
  uint64_t Bits;
};

}  // namespace

Sieve::Sieve(std::span<const std::string_view> values) {
  // Longer grams are rarer by chance; shorter ones allow a longer stride.
  const size_t shortest = values.front().size();
  const size_t gramSize = shortest <= 6 ? std::min<size_t>(shortest, 3) : std::min(shortest - 3, kLongestGram);
  stride_ = std::min(shortest - gramSize + 1, kLongestStride);
  gramMask_ = load("\xff\xff\xff\xff\xff\xff\xff\xff", gramSize);

  words_.resize(std::bit_ceil(std::max(values.size() * stride_, kFewestWords)), ~uint64_t{0});
  for (const std::string_view value : values) {
    for (size_t offset = 0; offset < stride_; ++offset) {
      const Probe probe(load(value.data() + offset, gramSize), words_.size() - 1);
      words_[probe.Word] &= ~probe.Bits;
    }
  }
}

Sieve::Window Sieve::Next(std::string_view text, size_t from) const {
  const auto hits = [&](size_t sample) {
    const Probe probe(load(text.data() + sample, kLongestGram) & gramMask_, words_.size() - 1);
    return (words_[probe.Word] & probe.Bits) == 0;
  };

  // Nearly all of a child's output passes through this loop. Four samples a turn halve its time.
  size_t sample = from + stride_ - 1;
  for (; sample + 3 * stride_ + kLongestGram <= text.size(); sample += 4 * stride_) {
    if (hits(sample) || hits(sample + stride_) || hits(sample + 2 * stride_) || hits(sample + 3 * stride_)) break;
  }
  for (; sample + kLongestGram <= text.size(); sample += stride_) {
    if (hits(sample)) return {sample + 1 - stride_, sample + 1};
  }
  return {sample + 1 - stride_, text.size()};
}

}  // namespace qx::masking
