#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/os/file.h"
#include "base/task/context.h"

namespace qx::os {

inline constexpr Sentinel ErrNotFound{"executable file not found in $PATH"};

// The path of a program: the name itself when it holds a "/", else the first match in $PATH. A match through a relative
// entry of $PATH is refused.
Result<std::string> LookPath(std::string_view name);

struct Command {
  std::vector<std::string> Args;  // the first names the program
  std::string Path;               // empty: LookPath of the first argument
  // "NAME=value", the later of two equal names winning. Absent: this process's environment.
  std::optional<std::vector<std::string>> Env;
  std::string Dir;
  // Null: /dev/null. Pass &os::Stdin() and its like to share ours.
  const File* Stdin = nullptr;
  const File* Stdout = nullptr;
  const File* Stderr = nullptr;
  // Whether the child leads a session of its own, away from our terminal and its signals.
  bool NewSession = false;
  // Whether descriptors above 2 that our own parent left to us are closed in the child. Ours never reach it.
  bool CloseInherited = false;
};

struct ExitStatus {
  int Code = 0;    // -1 when it was killed
  int Signal = 0;  // 0 when it exited

  bool Success() const { return Code == 0; }
  std::string String() const;  // "exit status 2" or "signal: killed"
};

// A child process. It starts with default signal dispositions and none blocked. Destroying this neither stops nor
// waits for it.
class Process {
 public:
  // Refuses an argument or variable that holds a NUL rather than cutting it.
  static Result<Process> Start(const Command& command);

  pid_t ID() const { return id_; }

  // Fails when the context ends first; the child then keeps running. Once it has succeeded it gives the same again.
  Result<ExitStatus> Wait(const task::Context& context = {});

  // Does nothing once the child has been waited for.
  void Signal(int signal) const;

 private:
  explicit Process(pid_t id) : id_(id) {}

  pid_t id_;
  std::optional<ExitStatus> exit_;
};

// Kills, with SIGKILL, the process and all that descend from it or share its session or group, also those that left
// for a session of their own. Each is stopped first, so that none can fork or be orphaned while the rest are found.
// A descendant that was already orphaned cannot be told from a stranger, and is left alone.
void KillFamily(pid_t root);

struct Output {
  ExitStatus Exit;
  std::string Stdout;
  std::string Stderr;
};

// Runs the command to its end and collects the streams that it does not redirect. The child is killed when the context
// ends. An exit status other than 0 is no failure.
Result<Output> Capture(Command command, std::string_view input = {}, const task::Context& context = {});

}  // namespace qx::os
