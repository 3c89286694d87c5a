#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "base/os/file.h"
#include "command/root/execute.h"
#include "command/root/render_error.h"
#include "peers/desktopapp/process_privilege.h"
#include "platform/profiling/profiling.h"

namespace {

// A stream that the caller closed would lend its number to the next file or connection, which would then receive what
// we print, secrets included. The stand-in is opened the wrong way round, so that using it still fails.
bool reserveStandardStreams() {
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(stream, F_GETFD) != -1) continue;
    if (open("/dev/null", stream == STDIN_FILENO ? O_WRONLY : O_RDONLY) != stream) return false;
  }
  return true;
}

// What a library threw and nothing caught, on any thread, ends qx with its message and a plain failure, not an abort.
[[noreturn]] void terminated() {
  std::string what = "an unexpected failure";
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
      qx::PanicOutOfMemory();
    } catch (const std::exception& failure) {
      what = failure.what();
    } catch (...) {
    }
  }
  Ignore(qx::os::Stderr().Write(qx::command::LogLine("internal failure: " + what)));
  std::_Exit(EXIT_FAILURE);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qx;
  // Whichever thread runs out, and whatever it was doing: building the error would need memory too.
  std::set_new_handler([] { PanicOutOfMemory(); });
  // A core dump or another process of the user could read the keys and secrets in our memory. A child is dumpable
  // again after its exec, as any process is.
  prctl(PR_SET_DUMPABLE, 0);
  processprivilege::Drop();
  if (!reserveStandardStreams()) return EXIT_FAILURE;
  // Left ignored by our parent, it would lose us the exit status of every child.
  std::signal(SIGCHLD, SIG_DFL);
  // A file-size limit then fails the write with EFBIG, which says which file could not be written, instead of ending
  // us unannounced. Children get the default back.
  std::signal(SIGXFSZ, SIG_IGN);

  const auto stopProfile = profiling::Enable(os::Stdout());
  if (!stopProfile) {
    Ignore(os::Stderr().Write(command::LogLine(stopProfile.error().Message())));
    return EXIT_FAILURE;
  }
  std::set_terminate(terminated);
  int exitCode = EXIT_FAILURE;
  try {
    exitCode = command::Execute(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
  } catch (const std::bad_alloc&) {
    PanicOutOfMemory();
  } catch (const std::exception& failure) {
    Ignore(os::Stderr().Write(command::LogLine(fmt::format("internal failure: {}", failure.what()))));
  }
  (*stopProfile)();

  // Abandoned background work may still be running, and must not see static objects destroyed under it.
  std::quick_exit(exitCode);
}
