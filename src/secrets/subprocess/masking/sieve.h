#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qx::masking {

// Finds the places where one of some values might start, looking at only a few bytes of the text. It samples a short
// gram every Nth byte, with N such that every occurrence covers a sample, and looks that up in a Bloom filter of the
// values' first N grams. The shortest value sets N, so give values of very different lengths sieves of their own.
class Sieve {
 public:
  // Sorted by length; none is empty.
  explicit Sieve(std::span<const std::string_view> values);

  struct Window {
    size_t Begin = 0;
    size_t End = 0;
  };

  // The next stretch in which a value might start, counting one that would run over the end of the text. None starts
  // between `from` and Begin.
  Window Next(std::string_view text, size_t from) const;

 private:
  size_t stride_;
  uint64_t gramMask_;
  std::vector<uint64_t> words_;  // a gram clears its bits, as testing for zeros takes one instruction
};

}  // namespace qx::masking
