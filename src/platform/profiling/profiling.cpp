#include "platform/profiling/profiling.h"

#include <dlfcn.h>

#include "base/os/env.h"
#include "base/os/file.h"
#include "base/os/path.h"

namespace qx::profiling {
namespace {

// The profiler is loaded only when it is wanted, so that it costs other runs nothing and need not be installed.
Result<void (*)()> start(const std::string& file) {
  void* library = dlopen("libprofiler.so.0", RTLD_NOW);
  if (library == nullptr) return Fail("{}", dlerror());
  const auto begin = reinterpret_cast<int (*)(const char*)>(dlsym(library, "ProfilerStart"));
  const auto end = reinterpret_cast<void (*)()>(dlsym(library, "ProfilerStop"));
  if (begin == nullptr || end == nullptr || begin(file.c_str()) == 0) return Fail("the profiler did not start");
  return end;
}

}  // namespace

Result<std::function<void()>> Enable(io::Writer& output) {
  if (!os::LookupEnv("QX_PROFILE")) return [] {};

  const std::string file = path::Join(os::HomeDir().value_or(""), ".qx", "cpu.prof");
  QX_TRY(os::WriteFile(file, "", 0666), "could not create CPU profile");
  const auto stop = QX_TRY(start(file), "could not start CPU profile");
  return [&output, stop] {
    Ignore(output.Write("cleaning up...\n"));
    stop();
  };
}

}  // namespace qx::profiling
