#include "platform/profiling/profiling.h"

#include "base/os/env.h"
#include "base/os/file.h"
#include "base/os/path.h"
#include "base/os/shared_library.h"

namespace qx::profiling {
namespace {

// The profiler is loaded only when it is wanted, so that it costs other runs nothing and need not be installed.
Result<void (*)()> start(const std::string& file) {
  const auto library = QX_TRY(os::SharedLibrary::Open("libprofiler.so.0"));
  int (*begin)(const char*) = nullptr;
  void (*end)() = nullptr;
  QX_TRY(library.Bind("ProfilerStart", begin));
  QX_TRY(library.Bind("ProfilerStop", end));
  if (begin(file.c_str()) == 0) return Fail("the profiler did not start");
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
