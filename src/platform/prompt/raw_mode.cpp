#include "platform/prompt/raw_mode.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>

namespace qx::prompt {
namespace {

// Global, because a signal handler needs them.
int savedDescriptor = -1;
termios savedSettings;

void restore() { tcsetattr(savedDescriptor, TCSANOW, &savedSettings); }

}  // namespace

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
  restore();
  restoreOnSignal_.Disarm();
}

}  // namespace qx::prompt
