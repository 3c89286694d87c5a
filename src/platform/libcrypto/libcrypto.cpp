#include "platform/libcrypto/libcrypto.h"

#include <array>
#include <cstdlib>

namespace qx::libcrypto {
namespace {

// The library's own allocators report a failure as the failure of whatever it was doing ("RSA decryption error", "tls:
// internal error"), which points the user the wrong way; ours stop with the cause.
void* allocate(size_t size, const char*, int) {
  void* block = std::malloc(size);
  if (block == nullptr && size > 0) PanicOutOfMemory();
  return block;
}

void* reallocate(void* block, size_t size, const char*, int) {
  if (size == 0) {
    std::free(block);
    return nullptr;
  }
  void* moved = std::realloc(block, size);
  if (moved == nullptr) PanicOutOfMemory();
  return moved;
}

void release(void* block, const char*, int) { std::free(block); }

struct Loaded {
  os::SharedLibrary Library;
  std::array<void*, kFunctionCount> Functions;
};

const Loaded& loaded() {
  static const auto& loaded = *[] {
    const Result<os::SharedLibrary> opened = os::SharedLibrary::Open("libcrypto.so.3", kBinding);
    if (!opened) Require(opened.error());
    // Before anything allocates, or the library keeps its own.
    int (*allocators)(CRYPTO_malloc_fn, CRYPTO_realloc_fn, CRYPTO_free_fn) = nullptr;
    Require(opened->Bind("CRYPTO_set_mem_functions", allocators));
    allocators(allocate, reallocate, release);
    // Before any other call, which would start it with the defaults.
    int (*start)(uint64_t, const OPENSSL_INIT_SETTINGS*) = nullptr;
    Require(opened->Bind("OPENSSL_init_crypto", start));
    if (start(kStartOptions, nullptr) != 1) Panic("qx needs OpenSSL 3: it cannot start");
    auto* made = new Loaded{*opened, {}};
    for (size_t index = 0; index < kFunctionCount; ++index) {
      Require(opened->Bind(kFunctionNames[index], made->Functions[index]));
    }
    return made;
  }();
  return loaded;
}

}  // namespace

const os::SharedLibrary& Library() { return loaded().Library; }

void* const* Functions() { return loaded().Functions.data(); }

void Require(const Status& bound) {
  if (!bound) Panic(fmt::format("qx needs OpenSSL 3: {}", bound.error()));
}

}  // namespace qx::libcrypto
