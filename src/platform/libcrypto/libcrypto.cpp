#include "platform/libcrypto/libcrypto.h"

namespace qx::libcrypto {

const os::SharedLibrary& Library() {
  static const os::SharedLibrary library = [] {
    const Result<os::SharedLibrary> opened = os::SharedLibrary::Open("libcrypto.so.3");
    if (!opened) Require(opened.error());
    // Before any other call, which would start it with the configuration file and a clean-up at exit: both cost
    // milliseconds, and the callers make every setting that matters themselves.
    int (*start)(uint64_t, const OPENSSL_INIT_SETTINGS*) = nullptr;
    Require(opened->Bind("OPENSSL_init_crypto", start));
    if (start(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_ATEXIT, nullptr) != 1)
      Panic("qx needs OpenSSL 3: it cannot start");
    return *opened;
  }();
  return library;
}

void Require(const Status& bound) {
  if (!bound) Panic(fmt::format("qx needs OpenSSL 3: {}", bound.error()));
}

}  // namespace qx::libcrypto
