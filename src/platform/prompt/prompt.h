#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/os/file.h"
#include "base/result/result.h"

// Questions on a terminal, opened for reading and writing. Its settings are restored on every way out, a fatal signal
// included. Texts are drawn as they stand, so filter those that come from outside. "?" shows the help, if there is any.
namespace qx::prompt {

inline constexpr Sentinel ErrInterrupted{"interrupt"};  // Ctrl-C; Ctrl-D and a hang-up give io::ErrEOF

struct Question {
  std::string_view Message;
  std::string_view Help;
  bool Concealed = false;
  bool Required = false;  // an empty answer is refused, and the question asked again
  bool Erase = false;     // nothing stays on the screen afterwards
};

Result<std::string> Ask(os::File& terminal, const Question& question);

struct Choice {
  std::string_view Message;
  std::string_view Icon = "?";  // before the message; an empty one takes no room
  std::string_view Help;
  std::span<const std::string> Options;
  size_t PageSize = 7;
  bool Erase = false;
};

// The index of the option picked with the arrow keys. Typing narrows the list.
Result<size_t> Select(os::File& terminal, const Choice& choice);

}  // namespace qx::prompt
