#include "base/os/shared_library.h"

#include <dlfcn.h>
#include <sys/resource.h>

#include "base/os/checked_build.h"
#include "base/text/strings.h"

namespace qx::os {

Result<SharedLibrary> SharedLibrary::Open(const char* file, Binding binding) {
  // The sanitizers' wrappers of the C library work only where the program's symbols come first.
  const int own = binding == Binding::kOwnFirst && !kCheckedBuild ? RTLD_DEEPBIND : 0;
  void* handle = dlopen(file, RTLD_LAZY | RTLD_LOCAL | own);
  if (handle != nullptr) return SharedLibrary(handle);
  std::string failure = dlerror();
  // Where the address space is full the text says only that a segment could not be mapped, and errno is gone.
  rlimit limit{};
  if (text::Contains(failure, "failed to map segment") && getrlimit(RLIMIT_AS, &limit) == 0 &&
      limit.rlim_cur != RLIM_INFINITY) {
    failure += fmt::format(", with the process's memory limited to {} MiB of address space", limit.rlim_cur >> 20);
  }
  return Error(std::move(failure));
}

Result<void*> SharedLibrary::find(const char* name) const {
  void* symbol = dlsym(handle_, name);
  if (symbol == nullptr) return Fail("it is too old to have {}", name);
  return symbol;
}

}  // namespace qx::os
