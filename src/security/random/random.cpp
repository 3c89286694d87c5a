#include "security/random/random.h"

#include "base/os/random.h"
#include "core/uuid/uuid.h"

namespace qx::random {
namespace {

class SystemSource final : public io::Reader {
 public:
  Result<size_t> Read(std::span<char> buffer) override {
    QX_TRY(os::FillRandom(buffer));
    return buffer.size();
  }
};

}  // namespace

void Generator::FillBytes(std::span<char> buffer) {
  while (!buffer.empty()) {
    const size_t count = source_.Read(buffer).value_or(0);
    if (count == 0) Panic("Random source failure");
    buffer = buffer.subspan(count);
  }
}

std::string Generator::NBytes(size_t count) {
  std::string bytes(count, '\0');
  FillBytes(bytes);
  return bytes;
}

Result<size_t> Generator::Read(std::span<char> buffer) {
  Result<size_t> count = source_.Read(buffer);
  if (!count) Panic(count.error().Message());
  return count;
}

uint64_t Generator::UInt64() {
  char bytes[8];
  FillBytes(bytes);
  uint64_t number = 0;
  for (size_t i = 0; i < sizeof bytes; ++i) number |= uint64_t{static_cast<uint8_t>(bytes[i])} << (8 * i);
  return number;
}

uint64_t Generator::UIntn(uint64_t n) {
  if (n < 2) Panic("UIntn called with n < 2, this is deterministic or impossible");
  const uint64_t threshold = ~n % n;
  uint64_t draw = UInt64();
  while (draw < threshold) draw = UInt64();
  return draw % n;
}

int64_t Generator::Intn(int64_t n) {
  if (n < 0) Panic("Intn called with n < 0");
  return static_cast<int64_t>(UIntn(n));
}

uint64_t Generator::UIntRange(uint64_t min, uint64_t upperBound) {
  if (min >= upperBound) Panic("UIntRange: min must be less than upperBound");
  if (upperBound - min <= 1) Panic("UIntRange: range must be larger than 1");
  return min + UIntn(upperBound - min);
}

std::string Generator::String(std::string_view charset, size_t length) {
  if (charset.size() < 2) Panic("String: cannot randomly generate a string with a charset of size < 2");
  std::string text(length, '\0');
  for (char& character : text) character = charset[UIntn(charset.size())];
  return text;
}

Generator& Default() {
  // Never destroyed, as other threads may still draw while the process ends.
  static auto* generator = new Generator(*new SystemSource);
  return *generator;
}

std::string ClientUUID() {
  uuid::UUID id;
  FillBytes(id.Bytes);
  return id.Short();
}

}  // namespace qx::random
