#include "platform/libcrypto/libcrypto.h"

namespace qx::libcrypto {

const os::SharedLibrary& Library() {
  static const os::SharedLibrary library = [] {
    const Result<os::SharedLibrary> opened = os::SharedLibrary::Open("libcrypto.so.3");
    if (!opened) Require(opened.error());
    // Before any other call, which would start it with the defaults.
    int (*start)(uint64_t, const OPENSSL_INIT_SETTINGS*) = nullptr;
    Require(opened->Bind("OPENSSL_init_crypto", start));
    if (start(kStartOptions, nullptr) != 1) Panic("qx needs OpenSSL 3: it cannot start");
    return *opened;
  }();
  return library;
}

void Require(const Status& bound) {
  if (!bound) Panic(fmt::format("qx needs OpenSSL 3: {}", bound.error()));
}

}  // namespace qx::libcrypto
