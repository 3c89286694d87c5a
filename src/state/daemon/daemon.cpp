#include "state/daemon/daemon.h"

#include <malloc.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <mutex>
#include <string>
#include <vector>

#include "base/os/env.h"
#include "base/os/path.h"
#include "base/os/process.h"
#include "base/task/event.h"
#include "platform/rpc/rpc.h"
#include "state/daemon/cleaner.h"
#include "state/daemon/memory_cache.h"
#include "state/daemon/pid_file.h"
#include "state/daemon/socket.h"
#include "state/sessionfile/sessionfile.h"

namespace qx::daemon {
namespace {

// Shared with the threads of the connections, which may outlive RunDaemon.
class Server : public std::enable_shared_from_this<Server> {
 public:
  explicit Server(io::Writer& output) : output_(&output), cache_(reporter()) {}

  void Print(std::string_view message) {
    const std::lock_guard lock(outputMutex_);
    if (output_ != nullptr) Ignore(output_->Write(message));
  }

  void ReleaseOutput() {
    const std::lock_guard lock(outputMutex_);
    output_ = nullptr;
  }

  void Listen() {
    Result<os::File> listener = daemon::Listen();
    if (!listener) return Print(fmt::format("{}\n", listener.error()));
    listener_ = *std::move(listener);
  }

  // Sleeps between connections and cleanings: an idle daemon should not wake the machine.
  void Run(time::Duration timeout) {
    Cleaner cleaner(reporter());
    for (time::Duration nextCleaning{};;) {
      if (uptime_.Elapsed() >= nextCleaning) nextCleaning = uptime_.Elapsed() + cleaner.Run();
      const time::Duration idle = uptime_.Elapsed() - lastCall_.load();
      if (timeout > 0s && idle >= timeout) return;
      const time::Duration untilCleaning = nextCleaning - uptime_.Elapsed();
      acceptWithin(timeout > 0s ? std::min(untilCleaning, timeout - idle) : untilCleaning);
    }
  }

 private:
  Report reporter() {
    return [this](std::string_view message) { Print(message); };
  }

  void acceptWithin(time::Duration wait) {
    pollfd waiting = {.fd = listener_.Descriptor(), .events = POLLIN};
    if (poll(&waiting, 1, std::max(static_cast<int>(wait / 1ms), 0) + 1) <= 0) return;
    Result<os::File> accepted = Accept(listener_);
    if (!accepted) {
      Print(fmt::format("{}\n", accepted.error()));
      return time::SystemClock().Sleep(10ms);  // descriptors may have run out
    }
    task::Spawn([self = shared_from_this(), connection = std::make_shared<os::File>(*std::move(accepted))] {
      self->serve(*connection);
    });
  }

  void serve(os::File& connection) {
    io::BufferedReader calls(connection);
    Ignore(rpc::Serve(calls, connection, [this](std::string_view method, std::string_view argument) {
      lastCall_ = uptime_.Elapsed();
      return cache_.Answer(method, argument);
    }));
  }

  std::mutex outputMutex_;
  io::Writer* output_;
  MemoryCache cache_;
  os::File listener_;
  const time::Stopwatch uptime_;
  std::atomic<time::Duration> lastCall_{};
};

// By default the allocator would keep the buffers of the largest listing, once for each thread, for the rest of the
// day.
void keepMemorySmall() {
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, 256 << 10);
}

// The daemon outlives its starter by up to a day, so it gets no token or other secret of the caller's: only what it
// needs to start and to find its files. Paths are made absolute, as it works in another directory.
Result<std::vector<std::string>> daemonEnvironment() {
  std::vector<std::string> variables;
  for (const char* name : {"HOME", "TMPDIR", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "QX_CONFIG_DIR", "QX_SOCK"}) {
    std::string location = os::Getenv(name);
    if (location.empty()) continue;
    if (!path::IsAbs(location)) location = QX_TRY(path::Abs(location));
    variables.push_back(fmt::format("{}={}", name, location));
  }
  for (const char* name : {"LD_LIBRARY_PATH", "QX_LOAD_DESKTOP_APP_SETTINGS"}) {
    if (const auto value = os::LookupEnv(name)) variables.push_back(fmt::format("{}={}", name, *value));
  }
  return variables;
}

}  // namespace

Result<bool> StartDaemonProcess(ForkMode mode) {
  if (QX_TRY(PIDFile::IsHeld())) return false;
  os::Command command = {.CloseInherited = true};
  command.Path = QX_TRY(os::Executable());
  command.Dir = QX_TRY(sessionfile::GetSessionDir());
  command.Env = QX_TRY(daemonEnvironment());
  command.Args = {path::Base(command.Path), "daemon"};
  if (mode == ForkMode::kBackground) {
    command.Args.emplace_back("--background");
    command.NewSession = true;
  } else if (mode != ForkMode::kForeground) {
    return Fail("internal: daemon can't start with unknown fork mode");
  }
  QX_TRY(os::Process::Start(command));
  return true;
}

Status DetachStandardStreams(bool keepStdout) {
  os::File null = QX_TRY(os::File::Open("/dev/null", O_RDWR));
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (stream == STDOUT_FILENO && keepStdout) continue;
    if (dup2(null.Descriptor(), stream) < 0) return os::SystemError("dup2", null.Name());
  }
  // Had a stream been closed, /dev/null itself now stands in its place.
  if (null.Descriptor() <= STDERR_FILENO) null.Release();
  return {};
}

void RunDaemon(io::Writer& output, time::Duration timeout) {
  Result<std::optional<PIDFile>> lock = PIDFile::Acquire();
  if (!lock) return Ignore(output.Print("Couldn't start daemon: Couldn't write or lock PID file: {}", lock.error()));
  if (!*lock) return;

  std::signal(SIGPIPE, SIG_IGN);
  keepMemorySmall();
  const auto server = std::make_shared<Server>(output);
  server->Print("Starting cleanup process.\n");
  server->Print("Starting cache process.\n");
  server->Listen();
  server->Print(timeout > 0s ? fmt::format("Timeout set to {}.\n", time::FormatDuration(timeout))
                             : "Timeout off. The daemon won't terminate automatically.\n");
  server->Run(timeout);

  Ignore((*lock)->Remove());
  server->Print("Exit.\n");
  server->ReleaseOutput();
}

}  // namespace qx::daemon
