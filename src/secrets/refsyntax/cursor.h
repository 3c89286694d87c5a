#pragma once

#include <string>
#include <string_view>

#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace qx::refsyntax {

// A place in a text, for the parsers of dotenv files and templates. What it takes are the bytes as they stand, so that
// text in another encoding passes through unharmed.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  std::string_view Consumed() const { return text_.substr(0, position_); }
  std::string_view Rest() const { return text_.substr(position_); }
  bool AtEnd() const { return position_ == text_.size(); }
  bool At(std::string_view prefix) const { return Rest().starts_with(prefix); }
  bool AtOneOf(std::string_view set) const { return !AtEnd() && text::Contains(set, text_[position_]); }

  // U+FFFD at the end.
  char32_t Rune() const { return text::DecodeRune(Rest()).Rune; }

  std::string_view Take(size_t size) {
    const std::string_view taken = Rest().substr(0, size);
    position_ += taken.size();
    return taken;
  }
  std::string_view TakeRune() { return Take(text::DecodeRune(Rest()).Size); }
  bool Accept(std::string_view prefix) { return At(prefix) && !Take(prefix.size()).empty(); }

  // The name of a variable; it may be empty.
  std::string_view TakeName() {
    const size_t start = position_;
    while (text::IsAsciiAlnum(Rune()) || At("_")) ++position_;
    return Consumed().substr(start);
  }

 private:
  std::string_view text_;
  size_t position_ = 0;
};

inline std::string RuneText(char32_t rune) { return text::FromRunes({&rune, 1}); }

}  // namespace qx::refsyntax
