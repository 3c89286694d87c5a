#include "platform/prompt/raw_mode.h"

#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace qx::prompt {
namespace {

// Global, because signal handlers need them. They change only while no handler of ours is installed.
int savedDescriptor = -1;
termios savedSettings;
termios changedSettings;
int resumeDescriptor = -1;
const char* resumeText = nullptr;
size_t resumeSize = 0;

void restore() { tcsetattr(savedDescriptor, TCSANOW, &savedSettings); }

// A job in the background that set the terminal would take it from the shell; it is set once the job reads from it
// in the foreground again.
bool inForeground() { return tcgetpgrp(savedDescriptor) == getpgrp(); }

void change() {
  if (inForeground()) tcsetattr(savedDescriptor, TCSANOW, &changedSettings);
}

void onContinue(int) {
  const int saved = errno;
  if (inForeground()) {
    change();
    if (resumeSize > 0 && ::write(resumeDescriptor, resumeText, resumeSize) < 0) {
      // Nowhere to say so; the question still waits for its answer.
    }
  }
  errno = saved;
}

void onStop(int);

bool install(int number, void (*handler)(int)) {
  struct sigaction current = {};
  if (sigaction(number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return false;
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigfillset(&action.sa_mask);
  return sigaction(number, &action, nullptr) == 0;
}

void uninstall(int number, void (*handler)(int)) {
  struct sigaction current = {};
  if (sigaction(number, nullptr, &current) == 0 && current.sa_handler == handler) std::signal(number, SIG_DFL);
}

void onStop(int) {
  const int saved = errno;
  restore();
  // Stops here, with the default action, and goes on once continued; a group that no shell controls ignores it and
  // goes on at once.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  std::signal(SIGTSTP, SIG_DFL);
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  std::raise(SIGTSTP);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  install(SIGTSTP, onStop);
  change();
  errno = saved;
}

}  // namespace

void RawMode::ShowOnResume(const os::File& where, std::string_view text) {
  resumeDescriptor_ = where.Descriptor();
  resumeText_ = text;
}

Status RawMode::Enter() {
  savedDescriptor = terminal_.Descriptor();
  if (tcgetattr(savedDescriptor, &savedSettings) != 0) return os::SystemError("tcgetattr", terminal_.Name());
  active_ = true;
  restoreOnSignal_ = os::OnEndingSignal::Call(restore);

  termios raw = savedSettings;
  raw.c_lflag &= ~(ECHO | ECHONL);
  if (input_ == Input::kLines) {
    raw.c_lflag |= ICANON | ISIG;
    raw.c_iflag |= ICRNL;
  } else {
    raw.c_lflag &= ~(ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
  }
  changedSettings = raw;
  resumeDescriptor = resumeDescriptor_;
  resumeText = resumeText_.data();
  resumeSize = resumeText_.size();
  // Before the change, so that a stop that comes just after it still gives the terminal back, and sets it again. The
  // question is shown again only once the change is made: until then the caller has not shown it.
  install(SIGTSTP, onStop);
  // TCSANOW keeps what was typed ahead.
  if (tcsetattr(savedDescriptor, TCSANOW, &raw) != 0) return os::SystemError("tcsetattr", terminal_.Name());
  install(SIGCONT, onContinue);
  return {};
}

Status RawMode::Suspend() {
  leave();
  kill(0, SIGTSTP);
  return Enter();
}

void RawMode::leave() {
  if (!std::exchange(active_, false)) return;
  uninstall(SIGTSTP, onStop);
  uninstall(SIGCONT, onContinue);
  restore();
  restoreOnSignal_.Disarm();
}

}  // namespace qx::prompt
