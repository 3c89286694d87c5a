#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/os/file.h"
#include "base/os/process.h"
#include "base/time/time.h"

namespace qx {

namespace keys {
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kLeft = "\x1b[D";
inline constexpr std::string_view kBackspace = "\x7f";
inline constexpr std::string_view kCtrlC = "\x03";
inline constexpr std::string_view kCtrlD = "\x04";
inline constexpr std::string_view kCtrlZ = "\x1a";
}  // namespace keys

// A child that leads a session on a pseudo-terminal of 24 rows and 80 columns, with all three standard streams on it.
// A wait that runs out ends the test and shows the transcript. The child's process group is killed with this object.
// The kernel ignores Ctrl-Z for a session leader, so start `bash -i` to test job control.
class Terminal {
 public:
  static constexpr time::Duration kPatience = 30s;

  // Runs a program. The command's Args, Path, Env and Dir apply, and those of its streams that are not null.
  explicit Terminal(const os::Command& command);
  // Runs a function in a forked copy of the test; its result is the exit code.
  explicit Terminal(const std::function<int()>& body);
  Terminal(const Terminal&) = delete;
  ~Terminal();

  // Waits for the text to appear after what the last call matched.
  void Expect(std::string_view text, time::Duration patience = kPatience);
  void Send(std::string_view keys);
  void SendLine(std::string_view line);

  // Waits until the child has turned echo off, as it must have before a secret is typed.
  void ExpectEchoOff(time::Duration patience = kPatience);

  os::ExitStatus Wait(time::Duration patience = kPatience);
  pid_t ID() const { return child_; }

  // Every byte so far, with "\n" for "\r\n".
  std::string Transcript();
  // What a person would see now, scrolled-off lines included: without colours, erased text and trailing blanks.
  std::string Screen();

  termios Settings() const;
  // Whether the settings are as they were at the start.
  bool IsRestored() const;

 private:
  bool pump(time::Duration wait);
  void await(std::string_view what, time::Duration patience, const std::function<bool()>& done);

  os::File master_;
  os::File slave_;
  termios initial_{};
  pid_t child_ = -1;
  std::optional<os::ExitStatus> exit_;
  std::string received_;
  size_t matched_ = 0;
};

}  // namespace qx
