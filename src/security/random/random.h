#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/io/stream.h"

// Secure random values, safe from any thread. Nothing here returns an error: a failing source, or a draw with fewer
// than two outcomes, stops the program.
namespace qx::random {

class Generator final : public io::Reader {
 public:
  explicit Generator(io::Reader& source) : source_(source) {}

  void FillBytes(std::span<char> buffer);
  std::string NBytes(size_t count);
  Result<size_t> Read(std::span<char> buffer) override;

  uint64_t UInt64();
  uint64_t UIntn(uint64_t n);                                   // in [0, n)
  int64_t Intn(int64_t n);                                      // in [0, n)
  uint64_t UIntRange(uint64_t min, uint64_t upperBound);        // in [min, upperBound)
  std::string String(std::string_view charset, size_t length);  // an ASCII charset

 private:
  io::Reader& source_;
};

// The generator over the operating system's source.
Generator& Default();

inline void FillBytes(std::span<char> buffer) { Default().FillBytes(buffer); }
inline std::string NBytes(size_t count) { return Default().NBytes(count); }
inline int64_t Intn(int64_t n) { return Default().Intn(n); }
inline std::string String(std::string_view charset, size_t length) { return Default().String(charset, length); }

// A new identifier in its short form of 26 characters.
std::string ClientUUID();

}  // namespace qx::random
