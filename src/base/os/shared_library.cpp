#include "base/os/shared_library.h"

#include <dlfcn.h>

namespace qx::os {

Result<SharedLibrary> SharedLibrary::Open(const char* file) {
  void* handle = dlopen(file, RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) return Error(dlerror());
  return SharedLibrary(handle);
}

Result<void*> SharedLibrary::find(const char* name) const {
  void* symbol = dlsym(handle_, name);
  if (symbol == nullptr) return Fail("it is too old to have {}", name);
  return symbol;
}

}  // namespace qx::os
