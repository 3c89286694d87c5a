#include "secrets/subprocess/subprocess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "base/os/error.h"
#include "base/os/path.h"
#include "base/task/event.h"
#include "secrets/subprocess/masking/masker.h"
#include "secrets/subprocess/signal_trap.h"

namespace qx::subprocess {
namespace {

constexpr int kKilledExitCode = 255;

std::function<void()>& exitHook() {
  static std::function<void()> hook;
  return hook;
}

class InjectedFiles {
 public:
  explicit InjectedFiles(const qxio::IO& io) : stderr_(io.Stderr()) {}
  InjectedFiles(const InjectedFiles&) = delete;
  ~InjectedFiles() { Remove(); }

  // Of two files with one path the later wins. Were both made, both might write into the second pipe.
  Status Create(const std::vector<credential_file::File>& files) {
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const credential_file::File& file : files) paths.push_back(path::Abs(file.Path).value_or(file.Path));
    for (size_t index = 0; index < files.size(); ++index) {
      if (std::find(paths.begin() + index + 1, paths.end(), paths[index]) != paths.end()) continue;
      cleanUps_.push_back(QX_TRY(files[index].Init()));
    }
    return {};
  }

  void Remove() {
    for (const credential_file::CleanUp& cleanUp : std::exchange(cleanUps_, {})) {
      if (const Status removed = cleanUp(); !removed.ok()) Ignore(stderr_.Print("{}\n", removed.error()));
    }
  }

 private:
  qxio::SafeWriter stderr_;
  std::vector<credential_file::CleanUp> cleanUps_;
};

// The masker on a thread of its own, so that signals are relayed while a slow reader holds it up.
class MaskedOutput {
 public:
  explicit MaskedOutput(const std::vector<std::string>& values) : shared_(std::make_shared<Shared>(values)) {}

  Status Redirect(const qxio::IO& io, os::Command& command) {
    stdout_ = QX_TRY(shared_->Masker.AddStream(io.Stdout().UnsafeRaw()));
    stderr_ = QX_TRY(shared_->Masker.AddStream(io.Stderr().UnsafeRaw()));
    shared_->Stop = QX_TRY(os::MakePipe());
    command.Stdout = &stdout_;
    command.Stderr = &stderr_;
    return {};
  }

  // After the child has started: our copies of its ends would keep the pipes open.
  void Start() {
    stdout_ = {};
    stderr_ = {};
    task::Spawn([shared = shared_] {
      shared->Result = shared->Masker.Run(shared->Stop.ReadEnd);
      shared->Done.Set();
      SignalTrap::Wake();
    });
  }

  void Stop() { shared_->Stop.WriteEnd = {}; }
  bool IsDone() const { return shared_->Done.IsSet(); }
  Status Result() const { return shared_->Result; }

 private:
  struct Shared {
    explicit Shared(const std::vector<std::string>& values) : Masker(values) {}

    masking::Masker Masker;
    os::Pipe Stop;
    Status Result;
    task::Event Done;
  };

  std::shared_ptr<Shared> shared_;
  os::File stdout_;
  os::File stderr_;
};

// The child is not reaped, so that its ID cannot pass to another process while signals still go to it.
bool hasEnded(const os::Process& process) {
  siginfo_t info = {};
  return waitid(P_PID, process.ID(), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

// A child in our process group has had what the terminal sent to the group; a second interrupt means "abort now" to
// many programs. What was sent to us alone, or to a group that the child has left, is passed on.
bool hasHadIt(const os::Process& process, SignalTrap::Caught signal) {
  return signal.FromTerminal && getpgid(process.ID()) == getpgrp();
}

void relay(const qxio::IO& io, const os::Process& process, SignalTrap::Caught signal) {
  const int number = signal.Number;
  if (number == 0 || number == SIGCHLD || hasHadIt(process, signal)) return;
  if (kill(process.ID(), number) == 0 || errno == ESRCH) return;
  const std::string reason = os::ErrnoText(errno);
  Ignore(io.Stderr().Print("error while propagating signal to process: {}\n", reason));
}

bool asksToEnd(int number) { return number == SIGINT || number == SIGTERM || number == SIGHUP || number == SIGQUIT; }

}  // namespace

Result<os::ExitStatus> Supervise(const qxio::IO& io, const Child& child) {
  if (child.Args.empty()) return Fail("error while starting process: no program was named");

  // First, so that no signal can end us and leave a pipe behind.
  SignalTrap signals;
  InjectedFiles files(io);
  QX_TRY(files.Create(child.InjectFiles));

  os::Command command{.Args = child.Args,
                      .Env = child.Env,
                      .Stdin = &io.Stdin(),
                      .Stdout = &io.StdoutFile(),
                      .Stderr = &io.StderrFile()};
  std::optional<MaskedOutput> masked;
  if (!child.ValuesToConceal.empty()) QX_TRY(masked.emplace(child.ValuesToConceal).Redirect(io, command));
  os::Process process = QX_TRY(os::Process::Start(command), "error while starting process");
  if (masked) masked->Start();

  for (bool ended = false; !ended || (masked && !masked->IsDone());) {
    const SignalTrap::Caught signal = signals.Take();
    const int number = signal.Number;
    if (number == SIGINT || number == SIGTERM) files.Remove();
    if (!ended) relay(io, process, signal);
    if (ended && asksToEnd(number)) masked->Stop();
    if (IsStopSignal(number)) signals.Stop(number);
    ended = hasEnded(process);
  }
  const os::ExitStatus exit = QX_TRY(process.Wait());
  if (masked) QX_TRY(masked->Result());
  return exit;
}

Status Run(const qxio::IO& io, const Child& child) {
  const os::ExitStatus exit = QX_TRY(Supervise(io, child));
  if (exit.Success()) return {};
  if (child.BeforeExit) child.BeforeExit();
  if (exitHook()) exitHook()();
  std::_Exit(exit.Signal != 0 ? kKilledExitCode : exit.Code);
}

void SetExitHook(std::function<void()> hook) { exitHook() = std::move(hook); }

}  // namespace qx::subprocess
