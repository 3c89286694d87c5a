#include "platform/prompt/raw_mode.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>

namespace qx::prompt {
namespace {

constexpr int kFatalSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGABRT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2};

// Global, because a signal handler needs them.
int savedDescriptor = -1;
termios savedSettings;

void restoreAndDie(int number) {
  tcsetattr(savedDescriptor, TCSANOW, &savedSettings);
  std::signal(number, SIG_DFL);
  std::raise(number);
}

// Signals that are ignored, or that someone else handles, stay as they are.
void swapHandlers(sighandler_t from, sighandler_t to) {
  for (const int number : kFatalSignals) {
    struct sigaction current = {};
    if (sigaction(number, nullptr, &current) == 0 && current.sa_handler == from) std::signal(number, to);
  }
}

}  // namespace

Status RawMode::Enter() {
  savedDescriptor = terminal_.Descriptor();
  if (tcgetattr(savedDescriptor, &savedSettings) != 0) return os::SystemError("tcgetattr", terminal_.Name());
  active_ = true;
  swapHandlers(SIG_DFL, restoreAndDie);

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
  // TCSANOW keeps what was typed ahead.
  if (tcsetattr(savedDescriptor, TCSANOW, &raw) != 0) return os::SystemError("tcsetattr", terminal_.Name());
  return {};
}

Status RawMode::Suspend() {
  leave();
  kill(0, SIGTSTP);
  return Enter();
}

void RawMode::leave() {
  if (!std::exchange(active_, false)) return;
  tcsetattr(savedDescriptor, TCSANOW, &savedSettings);
  swapHandlers(restoreAndDie, SIG_DFL);
}

}  // namespace qx::prompt
