#include "base/os/process.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>
#include <map>
#include <set>

#include "base/os/env.h"
#include "base/os/path.h"
#include "base/result/cleanup.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace qx::os {
namespace {

Status checkExecutable(const std::string& path) {
  if (QX_TRY(Stat(path)).IsDir()) return SystemError("stat", path, EISDIR);
  if (faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) return SystemError("stat", path);
  return {};
}

Result<std::string> findExecutable(std::string_view name) {
  if (text::Contains(name, '/')) {
    QX_TRY(checkExecutable(std::string(name)));
    return std::string(name);
  }
  const std::string searchPath = Getenv("PATH");
  if (searchPath.empty() || name.empty()) return ErrNotFound;
  for (const std::string& directory : text::Split(searchPath, ":")) {
    std::string candidate = path::Join(directory.empty() ? "." : directory, name);
    if (!checkExecutable(candidate)) continue;
    if (!path::IsAbs(candidate)) return Fail("cannot run executable found relative to current directory");
    return candidate;
  }
  return ErrNotFound;
}

// Programs disagree on which of two equal names counts, so only the later is passed on.
Result<std::vector<std::string>> uniqueVariables(const std::vector<std::string>& entries) {
  std::set<std::string_view> seen;
  std::vector<std::string> unique;
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    const std::string_view name = text::Cut(*entry, "=").Before;
    if (!seen.insert(name).second) continue;
    if (text::Contains(*entry, '\0')) return Fail("exec: environment variable {} contains NUL", Quote(name));
    unique.push_back(*entry);
  }
  std::reverse(unique.begin(), unique.end());
  return unique;
}

Result<std::vector<char*>> pointersTo(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (const std::string& text : texts) {
    if (text::Contains(text, '\0')) return Fail("exec: argument contains NUL");
    pointers.push_back(const_cast<char*>(text.c_str()));
  }
  pointers.push_back(nullptr);
  return pointers;
}

void describeFiles(posix_spawn_file_actions_t& actions, const Command& command) {
  const std::array<const File*, 3> streams = {command.Stdin, command.Stdout, command.Stderr};
  for (int target = 0; target < 3; ++target) {
    if (streams[target] == nullptr) {
      posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_RDWR, 0);
    } else {
      posix_spawn_file_actions_adddup2(&actions, streams[target]->Descriptor(), target);
    }
  }
  if (command.CloseInherited) posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!command.Dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, command.Dir.c_str());
}

void describeAttributes(posix_spawnattr_t& attributes, const Command& command) {
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  // Not sigfillset, which leaves out the C library's own signals; the child would find them ignored.
  std::memset(&signals, 0xFF, sizeof signals);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  const int session = command.NewSession ? POSIX_SPAWN_SETSID : 0;
  posix_spawnattr_setflags(&attributes, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | session));
}

// Gives the child a pipe that is filled as it reads, and drains the two that it writes.
class Exchange {
 public:
  Status Attach(Command& command, std::string_view input) {
    input_ = input;
    const std::array<const File**, 3> streams = {&command.Stdin, &command.Stdout, &command.Stderr};
    for (size_t i = 0; i < streams.size(); ++i) {
      if (*streams[i] != nullptr || (i == 0 && input.empty())) continue;
      Pipe pipe = QX_TRY(MakePipe());
      ours_[i] = std::move(i == 0 ? pipe.WriteEnd : pipe.ReadEnd);
      theirs_[i] = std::move(i == 0 ? pipe.ReadEnd : pipe.WriteEnd);
      fcntl(ours_[i].Descriptor(), F_SETFL, O_NONBLOCK);
      *streams[i] = &theirs_[i];
    }
    return {};
  }

  // The child's end of the input stays open here, so that a child that stops reading causes no SIGPIPE.
  Status Run(Process& child, Output& output, const task::Context& context) {
    theirs_[1] = File();
    theirs_[2] = File();
    const auto wantsInput = [&] { return ours_[0].IsOpen() && !child.Wait(task::Context().WithTimeout(0s)); };
    while (ours_[1].IsOpen() || ours_[2].IsOpen() || wantsInput()) {
      QX_TRY(context.Check());
      std::array<pollfd, 3> watched = {
          {{ours_[0].Descriptor(), POLLOUT}, {ours_[1].Descriptor(), POLLIN}, {ours_[2].Descriptor(), POLLIN}}};
      if (poll(watched.data(), watched.size(), context.CanEnd() || ours_[0].IsOpen() ? 20 : -1) <= 0) continue;
      if (watched[0].revents != 0) feed();
      if (watched[1].revents != 0) QX_TRY(drain(ours_[1], output.Stdout));
      if (watched[2].revents != 0) QX_TRY(drain(ours_[2], output.Stderr));
    }
    ours_[0] = File();
    return {};
  }

 private:
  void feed() {
    input_.remove_prefix(std::max<ssize_t>(write(ours_[0].Descriptor(), input_.data(), input_.size()), 0));
    if (input_.empty()) ours_[0] = File();
  }

  // Straight into what it collects, rather than through a buffer on the stack.
  static Status drain(File& pipe, std::string& collected) {
    constexpr size_t kStep = 64 << 10;
    const size_t before = collected.size();
    collected.resize(before + kStep);
    const Result<size_t> count = pipe.Read(std::span(collected).subspan(before));
    collected.resize(before + count.value_or(0));
    if (!count) return count.error();
    return *count == 0 ? pipe.Close() : Status();
  }

  std::array<File, 3> ours_;
  std::array<File, 3> theirs_;
  std::string_view input_;
};

}  // namespace

Result<std::string> LookPath(std::string_view name) { return QX_TRY(findExecutable(name), "exec: {}", Quote(name)); }

std::string ExitStatus::String() const {
  if (Signal == 0) return fmt::format("exit status {}", Code);
  const char* description = sigdescr_np(Signal);
  return "signal: " + (description != nullptr ? text::ToLower(description) : std::to_string(Signal));
}

Result<Process> Process::Start(const Command& command) {
  if (command.Args.empty()) return Fail("exec: no command");
  const std::string program = command.Path.empty() ? QX_TRY(LookPath(command.Args.front())) : command.Path;
  const std::vector<std::string> variables = QX_TRY(uniqueVariables(command.Env ? *command.Env : Environ()));
  const std::vector<char*> argv = QX_TRY(pointersTo(command.Args));
  const std::vector<char*> envp = QX_TRY(pointersTo(variables));

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  describeFiles(actions, command);
  describeAttributes(attributes, command);

  pid_t id = 0;
  const int code = posix_spawn(&id, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (code != 0) return SystemError("fork/exec", program, code);
  return Process(id);
}

Result<ExitStatus> Process::Wait(const task::Context& context) {
  for (time::Duration pause = 100us; !exit_; pause = std::min<time::Duration>(pause * 2, 10ms)) {
    int status = 0;
    const pid_t found = waitpid(id_, &status, context.CanEnd() ? WNOHANG : 0);
    if (found == id_) {
      exit_ = WIFEXITED(status) ? ExitStatus{WEXITSTATUS(status), 0} : ExitStatus{-1, WTERMSIG(status)};
    } else if (found == 0) {
      QX_TRY(context.Sleep(pause));
    } else if (errno != EINTR) {
      return SystemError("wait");
    }
  }
  return *exit_;
}

void Process::Signal(int signal) const {
  if (!exit_) kill(id_, signal);
}

Result<Output> Capture(Command command, std::string_view input, const task::Context& context) {
  Exchange exchange;
  QX_TRY(exchange.Attach(command, input));
  Process process = QX_TRY(Process::Start(command));
  const Cleanup reap([&] {
    process.Signal(SIGKILL);
    Ignore(process.Wait());
  });

  Output output;
  QX_TRY(exchange.Run(process, output, context));
  output.Exit = QX_TRY(process.Wait(context));
  return output;
}

namespace {

struct Kin {
  pid_t Parent = 0;
  pid_t Group = 0;
  pid_t Session = 0;
};

// From /proc/<pid>/stat, counting from the end of the name, which may hold anything.
std::map<pid_t, Kin> processTable() {
  std::map<pid_t, Kin> table;
  for (const std::string& name : ReadDir("/proc").value_or({})) {
    const auto pid = text::ParseInt(name);
    if (!pid) continue;
    const Result<std::string> stat = ReadFile("/proc/" + name + "/stat");
    if (!stat) continue;
    const std::vector<std::string> fields = text::Fields(text::CutLast(*stat, ")").After);
    if (fields.size() < 4) continue;
    const auto parent = text::ParseInt(fields[1]);
    const auto group = text::ParseInt(fields[2]);
    const auto session = text::ParseInt(fields[3]);
    if (!parent || !group || !session) continue;
    table[static_cast<pid_t>(*pid)] = {static_cast<pid_t>(*parent), static_cast<pid_t>(*group),
                                       static_cast<pid_t>(*session)};
  }
  return table;
}

bool descends(const std::map<pid_t, Kin>& table, pid_t pid, pid_t root) {
  for (size_t depth = 0; depth < table.size() && pid > 1; ++depth) {
    if (pid == root) return true;
    const auto found = table.find(pid);
    if (found == table.end()) return false;
    pid = found->second.Parent;
  }
  return false;
}

}  // namespace

void KillFamily(pid_t root) {
  if (root <= 1 || root == getpid()) return;
  std::set<pid_t> stopped;
  // A process that forked before it was stopped has a child that the next round finds.
  for (bool grew = true; grew;) {
    grew = false;
    const std::map<pid_t, Kin> table = processTable();
    for (const auto& [pid, kin] : table) {
      if (pid == getpid() || stopped.contains(pid)) continue;
      if (kin.Session != root && kin.Group != root && !descends(table, pid, root)) continue;
      if (kill(pid, SIGSTOP) == 0) grew = stopped.insert(pid).second || grew;
    }
  }
  for (const pid_t pid : stopped) kill(pid, SIGKILL);
}

}  // namespace qx::os
