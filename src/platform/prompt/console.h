#pragma once

#include <string>
#include <string_view>

#include "base/os/file.h"
#include "platform/prompt/raw_mode.h"

namespace qx::prompt {

enum class Key {
  kCharacter,
  kEnter,
  kTab,
  kBackspace,
  kDelete,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kEraseWord,
  kEraseToStart,
  kEraseToEnd,
  kEndOfInput,
  kOther,
};

struct Keystroke {
  Key Kind = Key::kOther;
  char32_t Rune = 0;
};

// The terminal during one question: keys come in, and one picture is drawn over the last.
class Console {
 public:
  explicit Console(os::File& terminal) : terminal_(terminal), rawMode_(terminal) {}

  Status Open() { return rawMode_.Enter(); }

  // Never reads ahead, so that what was typed for the next question stays there. Ctrl-C gives ErrInterrupted.
  Result<Keystroke> ReadKey();
  bool HasInput(int waitMilliseconds = 0) const;

  // Replaces the last picture, and leaves the cursor between the two texts.
  Status Draw(std::string_view beforeCursor, std::string_view afterCursor = {});

 private:
  Result<char> readByte();
  Result<Keystroke> readCharacter(char first);
  Result<Key> readEscape();

  os::File& terminal_;
  RawMode rawMode_;
  int cursorRow_ = 0;  // within the picture
};

}  // namespace qx::prompt
