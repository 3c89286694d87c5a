#include "platform/libcrypto/libcrypto.h"

namespace qx::libcrypto {

const os::SharedLibrary& Library() {
  static const os::SharedLibrary library = [] {
    const Result<os::SharedLibrary> opened = os::SharedLibrary::Open("libcrypto.so.3");
    if (!opened) Require(opened.error());
    return *opened;
  }();
  return library;
}

void Require(const Status& bound) {
  if (!bound) Panic(fmt::format("qx needs OpenSSL 3: {}", bound.error()));
}

}  // namespace qx::libcrypto
