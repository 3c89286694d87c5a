#include <fcntl.h>
#include <malloc.h>
#include <sys/auxv.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "base/os/checked_build.h"
#include "base/os/ending_signal.h"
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
  qx::os::OnEndingSignal::RunArmed();
  Ignore(qx::os::Stderr().Write(qx::command::LogLine("internal failure: " + what)));
  std::_Exit(EXIT_FAILURE);
}

// What the main thread says when it runs out of stack, and the deepest that its limit lets the stack reach.
char stackMessage[96];
size_t stackMessageSize = 0;
uintptr_t stackDeepest = 0;
alignas(16) char faultStack[64 << 10];

void onFault(int, siginfo_t* info, void*) {
  constexpr uintptr_t kPage = 4096;
  // The kernel keeps a gap of a megabyte below a stack, into which a frame past the limit reaches.
  constexpr uintptr_t kGap = 2 << 20;
  const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
  // Whatever the fault, the temporaries and the terminal come first, as nothing of ours runs after it.
  qx::os::OnEndingSignal::RunArmed();
  // One that another process sent would not come again on return.
  if (info->si_code <= 0) raise(SIGSEGV);
  if (info->si_code > 0 && address < stackDeepest + kPage && address + kGap > stackDeepest) {
    if (::write(STDERR_FILENO, stackMessage, stackMessageSize) < 0) std::_Exit(EXIT_FAILURE);
    std::_Exit(EXIT_FAILURE);
  }
}

// Under a small `ulimit -s` the main thread may run out of stack. It then says so in one line that names the limit,
// rather than die of SIGSEGV unannounced. The handler runs on a stack of its own, as the thread's is spent, does the
// work armed against ending signals, and leaves any other fault to the default, which meets it again on return. A
// checked build reports both itself.
void sayWhenTheStackRunsOut() {
  rlimit limit{};
  // The program's name lies at the top of the main thread's stack, from which the limit counts.
  const auto* name = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  if (qx::os::kCheckedBuild || name == nullptr || getrlimit(RLIMIT_STACK, &limit) != 0 ||
      limit.rlim_cur == RLIM_INFINITY) {
    return;
  }
  const uintptr_t end = reinterpret_cast<uintptr_t>(name) + std::strlen(name) + sizeof(void*);
  const uintptr_t top = (end + 4095) & ~uintptr_t{4095};
  if (limit.rlim_cur >= top) return;
  stackDeepest = top - limit.rlim_cur;
  const auto written = fmt::format_to_n(stackMessage, sizeof stackMessage,
                                        "out of stack: its limit (ulimit -s) is {} KiB\n", limit.rlim_cur >> 10);
  stackMessageSize = std::min(written.size, sizeof stackMessage);
  const stack_t own = {.ss_sp = faultStack, .ss_flags = 0, .ss_size = sizeof faultStack};
  if (sigaltstack(&own, nullptr) != 0) return;
  struct sigaction action = {};
  action.sa_sigaction = onFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigaction(SIGSEGV, &action, nullptr);
}

// Whichever thread runs out, and whatever it was doing: building the error would need memory too. Set before the
// libraries' static constructors run, as they allocate too, and a limit that they meet must end qx the same way.
void handleOutOfMemory(int, char**, char**) {
  std::set_new_handler([] { qx::PanicOutOfMemory(); });
}
using PreInit = void (*)(int, char**, char**);
[[gnu::used, gnu::section(".preinit_array")]] const PreInit kBeforeConstructors = handleOutOfMemory;

}  // namespace

int main(int argc, char** argv) {
  using namespace qx;
  // glibc raises the size from which it maps a block of its own to that of the largest block freed, after which each
  // thread's arena keeps a large reply's buffer once its turn is over, and the peak grows with how the threads happen
  // to interleave. Blocks of a few MiB are mapped, and given back as they are freed.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  // A thread's arena is first made writable as far as its first block and this pad, and past that grows a page per
  // call to mprotect: some sixty calls in a warm read with the default of 128 KiB, none with this. Pages not touched
  // take no memory.
  mallopt(M_TOP_PAD, 1 << 20);
  sayWhenTheStackRunsOut();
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
