/*
 * Runs a command or a function in a forked child on a new pseudo-terminal, so that a test can type
 * to it and wait for what it shows. Output gathers in received_ as the waits pump it; Transcript
 * gives it as text, and Screen replays it through Display. Expect moves matched_ forward, so texts
 * must be expected in the order in which they appear. Once Wait has stored the exit status, the
 * destructor leaves the child alone.
 */
#include "support/terminal.h"

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <stdexcept>

#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "support/testing.h"

namespace qx {
namespace {

constexpr winsize kSize = {.ws_row = 24, .ws_col = 80};

// The array ends in a null pointer, as execv needs, and borrows from the texts, which must outlive
// it.
std::vector<char*> pointersTo(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

int execute(const os::Command& command) {
  int target = 0;
  for (const os::File* stream : {command.Stdin, command.Stdout, command.Stderr}) {
    // A null stream keeps the terminal that runChild put there, while target still advances: with
    // only Stdout given, descriptor 1 alone is replaced.
    if (stream != nullptr) dup2(stream->Descriptor(), target);
    ++target;
  }
  if (!command.Dir.empty() && chdir(command.Dir.c_str()) != 0) return 126;
  // Looked up before the environment is replaced, so the PATH of the test counts and not that of
  // the command.
  const std::string path = MUST(os::LookPath(command.Path.empty() ? command.Args.at(0) : command.Path));
  if (command.Env) {
    clearenv();
    // putenv keeps the pointer itself, so the strings must live until execv.
    for (const std::string& variable : *command.Env) putenv(const_cast<char*>(variable.c_str()));
  }
  execv(path.c_str(), pointersTo(command.Args).data());
  return 127;
}

[[noreturn]] void runChild(int terminal, const std::function<int()>& body) {
  // Only a session leader can take a controlling terminal, so this comes before the ioctl. It also
  // gives the child its own process group, which the destructor kills.
  setsid();
  ioctl(terminal, TIOCSCTTY, 0);
  for (int stream = 0; stream < 3; ++stream) dup2(terminal, stream);
  // Blocked and ignored signals would otherwise carry over from the test, through execv too.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int number = 1; number < NSIG; ++number) std::signal(number, SIG_DFL);
  try {
    // Leaves without the exit handlers that the fork copied from the test process.
    _exit(body());
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    _exit(125);
  }
}

// Enough of a terminal to replay what prompts draw. Every character takes one column.
class Display {
 public:
  void Replay(std::u32string_view stream) {
    for (size_t at = 0; at < stream.size(); ++at) {
      if (stream.substr(at, 2) != U"\x1b[") {
        put(stream[at]);
        continue;
      }
      size_t count = 0;
      // Reads up to the letter that ends the sequence: ESC [ 12 C moves 12 columns, and ESC [ C,
      // with no number, moves 1. A sequence cut off by the end of the stream is dropped.
      for (at += 2; at < stream.size() && !text::IsAsciiLetter(stream[at]); ++at) {
        if (text::IsDigit(stream[at])) count = count * 10 + (stream[at] - '0');
      }
      if (at < stream.size()) control(stream[at], std::max<size_t>(count, 1));
    }
  }

  std::string Text() const {
    std::vector<std::string> lines;
    for (const std::u32string& row : rows_) lines.emplace_back(text::TrimRight(text::FromRunes(row), " "));
    return text::Join(lines, "\n");
  }

 private:
  void put(char32_t rune) {
    if (rune == '\r') {
      column_ = 0;
    } else if (rune == '\n') {
      down();
    } else if (rune == '\b') {
      control('D', 1);
    } else {
      // Wraps only when an 81st character comes, so a full row followed by a carriage return stays
      // one row.
      if (column_ == kSize.ws_col) column_ = 0, down();
      if (rows_[row_].size() <= column_) rows_[row_].resize(column_ + 1, ' ');
      rows_[row_][column_++] = rune;
    }
  }

  void down() {
    // The column stays as it is; only a carriage return or a wrap resets it.
    if (++row_ == rows_.size()) rows_.emplace_back();
  }

  void control(char32_t action, size_t count) {
    if (action == 'A') row_ -= std::min(row_, count);
    if (action == 'C') column_ += count;
    if (action == 'D') column_ -= std::min(column_, count);
    // J drops the rows below and then, like K, clears the current row from the cursor on.
    if (action == 'J') rows_.resize(row_ + 1);
    if (action == 'J' || action == 'K') rows_[row_].resize(column_, ' ');
  }

  std::vector<std::u32string> rows_{1};
  size_t row_ = 0;
  size_t column_ = 0;
};

}  // namespace

Terminal::Terminal(const os::Command& command) : Terminal([&] { return execute(command); }) {}

Terminal::Terminal(const std::function<int()>& body) {
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &kSize) != 0) throw std::runtime_error("no pseudo-terminal");
  // The program that the child executes must not inherit these two; the copies that dup2 makes do
  // not carry the flag.
  for (const int end : {master, slave}) fcntl(end, F_SETFD, FD_CLOEXEC);
  master_ = os::File(master, "pty");
  slave_ = os::File(slave, "tty");  // kept open, so that the settings outlive the child
  initial_ = Settings();
  // Text still buffered at the fork would be in both processes and could be written twice.
  std::fflush(nullptr);
  child_ = fork();
  if (child_ < 0) throw std::runtime_error("cannot fork");
  if (child_ == 0) {
    close(master);
    runChild(slave, body);
  }
}

Terminal::~Terminal() {
  if (exit_) return;
  // The group takes the child's own children along. The second call covers a child that has not
  // reached setsid yet and so has no group of that number.
  kill(-child_, SIGKILL);
  kill(child_, SIGKILL);
  waitpid(child_, nullptr, 0);
}

bool Terminal::pump(time::Duration wait) {
  pollfd watched = {.fd = master_.Descriptor(), .events = POLLIN};
  if (poll(&watched, 1, static_cast<int>(wait / 1ms)) <= 0) return false;
  char buffer[4096];
  const ssize_t count = read(master_.Descriptor(), buffer, sizeof buffer);
  if (count > 0) received_.append(buffer, count);
  return count > 0;
}

void Terminal::await(std::string_view what, time::Duration patience, const std::function<bool()>& done) {
  const time::Stopwatch stopwatch;
  while (!done()) {
    if (stopwatch.Elapsed() > patience) {
      throw std::runtime_error(fmt::format("gave up waiting for {}; the terminal shows:\n{}", what, Screen()));
    }
    // Reading while waiting also keeps a talkative child from blocking on a full terminal buffer.
    pump(2ms);
  }
}

void Terminal::Expect(std::string_view text, time::Duration patience) {
  await(Quote(text), patience, [&] {
    // The search starts after the last match, so expecting the same text twice needs it to appear
    // twice.
    const size_t found = Transcript().find(text, matched_);
    if (found != std::string::npos) matched_ = found + text.size();
    return found != std::string::npos;
  });
}

void Terminal::Send(std::string_view keys) { MUST(master_.Write(keys)); }

void Terminal::SendLine(std::string_view line) { Send(std::string(line).append(keys::kEnter)); }

void Terminal::ExpectEchoOff(time::Duration patience) {
  await("echo to be off", patience, [&] { return (Settings().c_lflag & ECHO) == 0; });
}

os::ExitStatus Terminal::Wait(time::Duration patience) {
  await("the child to end", patience, [&] {
    // A child can be reaped only once, so a later Wait returns the stored status.
    if (int status = 0; !exit_ && waitpid(child_, &status, WNOHANG) == child_) {
      exit_ = WIFEXITED(status) ? os::ExitStatus{WEXITSTATUS(status), 0} : os::ExitStatus{-1, WTERMSIG(status)};
    }
    return exit_.has_value();
  });
  return *exit_;
}

std::string Terminal::Transcript() {
  while (pump(0ms)) continue;
  // By default a terminal writes a line feed as a carriage return and line feed, which tests need
  // not spell out.
  return text::ReplaceAll(received_, "\r\n", "\n");
}

std::string Terminal::Screen() {
  while (pump(0ms)) continue;
  Display display;
  display.Replay(text::ToRunes(received_));
  return display.Text();
}

termios Terminal::Settings() const {
  termios settings{};
  tcgetattr(master_.Descriptor(), &settings);
  return settings;
}

bool Terminal::IsRestored() const {
  const termios now = Settings();
  return now.c_iflag == initial_.c_iflag && now.c_oflag == initial_.c_oflag && now.c_lflag == initial_.c_lflag &&
         std::equal(now.c_cc, now.c_cc + NCCS, initial_.c_cc);
}

}  // namespace qx
