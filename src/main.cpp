#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/os/file.h"
#include "command/root/execute.h"
#include "command/root/render_error.h"
#include "peers/desktopapp/process_privilege.h"
#include "platform/profiling/profiling.h"

int main(int argc, char** argv) {
  using namespace qx;
  processprivilege::Drop();

  const auto stopProfile = profiling::Enable(os::Stdout());
  if (!stopProfile) {
    Ignore(os::Stderr().Write(command::LogLine(stopProfile.error().Message())));
    return EXIT_FAILURE;
  }
  const int exitCode = command::Execute(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
  (*stopProfile)();

  // Abandoned background work may still be running, and must not see static objects destroyed under it.
  std::quick_exit(exitCode);
}
