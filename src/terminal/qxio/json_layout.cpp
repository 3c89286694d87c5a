/*
 * Re-indents compact JSON in one pass over its text, without building a tree. Run starts value on
 * the whole input; value picks a handler by the next character, and object and array call value
 * again for what they hold. They share rest_, the input still to be read, from whose front take
 * removes tokens, and text_, the output so far. Before an array is written, fitsOnLine scans ahead
 * on a copy of rest_ to choose between one line and many. The input must be well formed, as the
 * token scan relies on closing quotes and brackets.
 */
#include "terminal/qxio/json_layout.h"

#include "base/text/unicode.h"

namespace qx::qxio {
namespace {

constexpr int kWidth = 80;

// put sets one of these terminal styles before a token and kReset after it, so no style runs on
// into the next token.
constexpr std::string_view kPunctuation = "\x1b[1m";
constexpr std::string_view kKey = "\x1b[1m\x1b[94m";
constexpr std::string_view kString = "\x1b[32m";
constexpr std::string_view kNumber = "\x1b[33m";
constexpr std::string_view kFlag = "\x1b[36m";
constexpr std::string_view kNull = "\x1b[2m";
constexpr std::string_view kEscape = "\x1b[35m";
constexpr std::string_view kReset = "\x1b[0m";

// The token at the start of the text, which is not empty.
std::string_view firstToken(std::string_view json) {
  const char* const bytes = json.data();
  size_t size = 1;
  // A backslash takes the next character with it, so an escaped quote does not end the string:
  // "a\"b" is one token of six bytes, both outer quotes included.
  if (bytes[0] == '"') {
    while (bytes[size] != '"') size += bytes[size] == '\\' ? 2 : 1;
    ++size;
  } else if (std::string_view("{}[],:").find(bytes[0]) == json.npos) {
    // A number or a word ends before the next comma or closing bracket. At the end of the text
    // there is none, and substr then takes all that is left.
    size = json.find_first_of(",]}");
  }
  return json.substr(0, size);
}

class Layout {
 public:
  Layout(std::string_view compact, bool color) : rest_(compact), color_(color) { text_.reserve(compact.size() * 2); }

  std::string Run() {
    value(0, 0);
    text_ += '\n';
    // The result is moved out, so a Layout serves for one Run.
    return std::move(text_);
  }

 private:
  std::string_view take() {
    const std::string_view token = firstToken(rest_);
    rest_.remove_prefix(token.size());
    return token;
  }

  // `column` is where the value starts, and matters only to an array.
  void value(int depth, int column) {
    switch (rest_.front()) {
      case '{': return object(depth);
      case '[': return array(depth, fitsOnLine(kWidth - column));
      case '"': return string(kString, take());
      case 't':
      case 'f': return put(kFlag, take());
      case 'n': return put(kNull, take());
      default: return put(kNumber, take());
    }
  }

  void object(int depth) {
    put(kPunctuation, take());
    const bool empty = rest_.front() == '}';
    while (rest_.front() != '}') {
      if (rest_.front() == ',') put(kPunctuation, take());
      newLine(depth + 1);
      const std::string_view key = take();
      string(kKey, key);
      put(kPunctuation, take());
      text_ += ' ';
      // The column counts the indent, the key with its quotes, and the colon and blank: "ids" at
      // depth 0 gives 2 + 5 + 2 = 9. Runes are counted only when an array follows.
      value(depth + 1, rest_.front() == '[' ? 2 * (depth + 1) + static_cast<int>(text::RuneCount(key)) + 2 : 0);
    }
    if (!empty) newLine(depth);
    put(kPunctuation, take());
  }

  void array(int depth, bool oneLine) {
    put(kPunctuation, take());
    const bool empty = rest_.front() == ']';
    while (rest_.front() != ']') {
      if (rest_.front() == ',') text_.append(take()).append(oneLine ? " " : "");
      if (!oneLine) newLine(depth + 1);
      // Within a one-line array the column can be 0: a nested array is shorter than the whole,
      // which has already been found to fit.
      value(depth + 1, oneLine ? 0 : 2 * (depth + 1));
    }
    if (!empty && !oneLine) newLine(depth);
    put(kPunctuation, take());
  }

  bool fitsOnLine(int room) const {
    if (room <= 3) return false;
    std::string_view ahead = rest_;
    int open = 0;
    do {
      const std::string_view token = firstToken(ahead);
      ahead.remove_prefix(token.size());
      // A comma counts double for the blank that array puts after it: [1,2] takes 6 columns, as
      // "[1, 2]". Styles are not counted, since the tokens come from the input.
      room -= static_cast<int>(text::RuneCount(token)) + (token[0] == ',');
      if (token[0] == '{' || room < 0) return false;
      open += (token[0] == '[') - (token[0] == ']');
    } while (open > 0);
    return true;
  }

  void string(std::string_view style, std::string_view token) {
    for (size_t at = 0; color_ && (at = token.find('\\')) != token.npos;) {
      const size_t size = token[at + 1] == 'u' ? 6 : 2;
      put(style, token.substr(0, at));
      put(kEscape, token.substr(at, size));
      token.remove_prefix(at + size);
    }
    put(style, token);
  }

  void put(std::string_view style, std::string_view token) {
    color_ ? text_.append(style).append(token).append(kReset) : text_.append(token);
  }

  void newLine(int depth) { text_.append(1, '\n').append(2 * depth, ' '); }

  std::string_view rest_;
  const bool color_;
  std::string text_;
};

}  // namespace

std::string LayOutJSON(std::string_view compact, bool color) { return Layout(compact, color).Run(); }

}  // namespace qx::qxio
