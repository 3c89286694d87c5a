#include "fuzz/fuzz.h"

#include <cstdint>
#include <cstdlib>

namespace qx::fuzz {

void Broken(std::string_view what, const char* file, int line) { Panic(fmt::format("{}:{}: {}", file, line, what)); }

size_t Choose(std::string_view& input, size_t count) {
  if (input.empty()) return 0;
  const auto choice = static_cast<unsigned char>(input.front());
  input.remove_prefix(1);
  return choice % count;
}

}  // namespace qx::fuzz

// Panic leaves by _Exit(2), which libFuzzer cannot see. It saves the input of an abort.
extern "C" void __real__Exit(int status);
extern "C" void __wrap__Exit(int status) { status == 2 ? std::abort() : __real__Exit(status); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qx::fuzz::Run({reinterpret_cast<const char*>(data), size});
  return 0;
}
