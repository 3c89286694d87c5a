/*
 * Reads JSON text in one pass, from front to back. Callers walk an array or object with its Begin
 * call, then NextElement or NextKey until that gives false, and must read exactly one value after
 * each true. Parse, Validate, HasMember and CountElements are such walks, and all of them share
 * the cursor, the depth and the comma state of one Reader. Strings come as views of the text where
 * they are plain, and are decoded otherwise. Stream cuts single values out of a longer input by
 * their brackets and quotes, then validates each one.
 */
#include "base/json/reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>

#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace qx::json {
namespace {

constexpr std::string_view kUnexpectedEnd = "unexpected end of JSON input";

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

constexpr size_t kPlainUintDigits = 19;  // fewer than overflow 64 bits

// The length of the leading run that a string holds as it stands: ASCII but for controls, quotes and backslashes. Most
// of what we read is base64, so this goes a word at a time.
size_t plainRun(std::string_view text) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  size_t size = 0;
  for (uint64_t word = 0; size + sizeof word <= text.size(); size += sizeof word) {
    std::memcpy(&word, text.data() + size, sizeof word);
    // Each term sets the top bit of a byte that ends the run. A control is below 0x20, so 0x1F -
    // 0x20 gives 0xFF. A quote XORed with a quote is 0, and 0 - 1 gives 0xFF too; the backslash
    // works alike. For 'A' the results are 0x21, 0x62 and 0x1C, all with the top bit clear. Adding
    // word itself below catches the bytes from 0x80 up.
    const uint64_t borrows = (word - kOnes * ' ') | ((word ^ kOnes * '"') - kOnes) | ((word ^ kOnes * '\\') - kOnes);
    const uint64_t stops = (word | borrows) & kOnes * 0x80;
    if (stops == 0) continue;
    // A borrow flags only bytes above the one that made it, so the lowest flag is the first byte that ends the run.
    if constexpr (std::endian::native == std::endian::little) return size + std::countr_zero(stops) / 8;
    break;
  }
  // Handles the last few bytes that fill no word, and on big-endian machines also finds the exact
  // byte within the word that stopped the loop.
  for (; size < text.size(); ++size) {
    const auto byte = static_cast<unsigned char>(text[size]);
    if (byte < ' ' || byte >= 0x80 || byte == '"' || byte == '\\') break;
  }
  return size;
}

// The bytes that a string holds as they stand.
constexpr std::array<bool, 256> kPlainByte = [] {
  std::array<bool, 256> plain{};
  for (int c = ' '; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

// The code unit of a leading \uXXXX.
std::optional<char32_t> codeUnit(std::string_view text) {
  uint32_t unit = 0;
  if (text.size() < 6 || !text.starts_with("\\u")) return std::nullopt;
  if (std::from_chars(text.data() + 2, text.data() + 6, unit, 16).ptr != text.data() + 6) return std::nullopt;
  return unit;
}

// Finds where a value ends by its brackets and quotes alone, across any number of chunks.
class Extent {
 public:
  // The number of bytes of the chunk that belong to the value.
  size_t Scan(std::string_view chunk) {
    // The chunk must start at the value itself for the first call, without space before it. The
    // state stays in the members, so a string or an escape may be split between chunks.
    size_t size = 0;
    for (; size < chunk.size() && !complete_; ++size) {
      const char c = chunk[size];
      if (inString_) {
        // Uses escaped_ from the byte before, so it must come before the next line changes it. In
        // "a\\" the second backslash clears the flag, and the quote after it ends the string.
        inString_ = escaped_ || c != '"';
        escaped_ = !escaped_ && c == '\\';
      } else if (inWord_ && (isSpace(c) || text::Contains("\"[]{},:", c))) {
        // A number or literal at the top has no end of its own, only a byte that cannot belong to
        // it. That byte is not counted: "12 13" gives 2.
        complete_ = true;
        break;
      } else if (c == '"') {
        inString_ = true;
      } else if (c == '[' || c == '{') {
        ++depth_;
      } else if (c == ']' || c == '}') {
        --depth_;
      } else {
        inWord_ = depth_ == 0;
      }
      // A stray closer takes the depth below 0 and ends the value too, which leaves the error to
      // the validation in Stream::Next.
      complete_ = depth_ <= 0 && !inString_ && !inWord_;
    }
    return size;
  }

  bool Complete() const { return complete_; }

 private:
  int64_t depth_ = 0;
  bool inString_ = false;
  bool escaped_ = false;
  bool inWord_ = false;
  bool complete_ = false;
};

// All counts the elements of arrays at every depth, Outer only those of an array at the top.
// [[1,2],3] gives 4 and 2, while {"a":[1]} gives 1 and 0.
Status countIn(Reader& reader, ElementCount& count, bool outer) {
  switch (QX_TRY(reader.Peek())) {
    case Kind::kArray:
      QX_TRY(reader.BeginArray());
      while (QX_TRY(reader.NextElement())) {
        ++count.All;
        count.Outer += outer ? 1 : 0;
        QX_TRY(countIn(reader, count, false));
      }
      return {};
    case Kind::kObject:
      QX_TRY(reader.BeginObject());
      for (std::string key; QX_TRY(reader.NextKey(key));) QX_TRY(countIn(reader, count, false));
      return {};
    default: QX_TRY(reader.ReadRaw()); return {};
  }
}

}  // namespace

std::string SyntaxError::Message() const {
  return Problem == kUnexpectedEnd ? std::string(Problem) : fmt::format("invalid JSON at byte {}: {}", Offset, Problem);
}

std::string TypeError::Message() const {
  return fmt::format("cannot read JSON {} as {}{}", Found, Wanted, Path.empty() ? "" : " in " + Quote(Path));
}

// Called for nearly every token, so kept where the compiler can inline it.
inline void Reader::skipSpace() {
  while (position_ < text_.size() && isSpace(text_[position_])) ++position_;
}

// Skips space but leaves the value itself unread, and judges by its first byte alone. Misspelt
// words are found later, by scanWord. The '\0' for the end of the text falls through to the error
// below, which syntaxError then tells as an unexpected end.
Result<Kind> Reader::Peek() {
  skipSpace();
  const char first = position_ < text_.size() ? text_[position_] : '\0';
  switch (first) {
    case '"': return Kind::kString;
    case '{': return Kind::kObject;
    case '[': return Kind::kArray;
    case 'n': return Kind::kNull;
    case 't':
    case 'f': return Kind::kBool;
    default:
      if (first == '-' || text::IsDigit(first)) return Kind::kNumber;
      return syntaxError("invalid character looking for beginning of value");
  }
}

// Consumes nothing but space unless the word is there, so the caller can go on to read the value
// as another kind.
bool Reader::SkipNull() {
  skipSpace();
  if (!text_.substr(position_).starts_with("null")) return false;
  position_ += 4;
  return true;
}

Result<bool> Reader::ReadBool() {
  QX_TRY(expect(Kind::kBool));
  const bool flag = text_[position_] == 't';
  QX_TRY(scanWord(flag ? "true" : "false"));
  return flag;
}

Result<std::string_view> Reader::ReadNumber() {
  QX_TRY(expect(Kind::kNumber));
  const auto take = [&](std::string_view set) {
    const bool found = position_ < text_.size() && text::Contains(set, text_[position_]);
    position_ += found ? 1 : 0;
    return found;
  };
  const auto takeDigits = [&] {
    const size_t first = position_;
    while (position_ < text_.size() && text::IsDigit(text_[position_])) ++position_;
    return position_ > first;
  };

  const size_t start = position_;
  take("-");
  // A leading 0 stands alone: of 012 only the 0 is taken, and the 1 then fails as a character
  // after the value. Trying "0" first is what keeps takeDigits from accepting the whole.
  bool valid = take("0") || takeDigits();
  if (valid && take(".")) valid = takeDigits();
  if (valid && take("eE")) {
    take("+-");
    valid = takeDigits();
  }
  if (!valid) return syntaxError("invalid character in number");
  return text_.substr(start, position_ - start);
}

std::optional<uint64_t> Reader::TakePlainUint() {
  skipSpace();
  // One byte more than the longest plain number, so that a 20th digit, or a point or exponent
  // after 19 digits, is still seen. With 20 digits the sum may wrap, but it is thrown away.
  const std::string_view rest = text_.substr(position_, kPlainUintDigits + 1);
  size_t digits = 0;
  uint64_t number = 0;
  for (; digits < rest.size() && text::IsDigit(rest[digits]); ++digits) number = number * 10 + (rest[digits] - '0');
  // A leading zero, a fraction, an exponent and a longer run are for ReadNumber, which keeps their errors.
  if (digits == 0 || digits > kPlainUintDigits || (digits > 1 && rest.front() == '0')) return std::nullopt;
  if (digits < rest.size() && (rest[digits] == '.' || rest[digits] == 'e' || rest[digits] == 'E')) return std::nullopt;
  position_ += digits;
  return number;
}

Result<std::string> Reader::ReadString() {
  std::string decoded;
  QX_TRY(ReadString(decoded));
  return decoded;
}

Status Reader::ReadString(std::string& value) {
  skipSpace();
  // The usual string, plain up to its closing quote, is copied in one go. In all other cases
  // position_ has not moved past the opening quote, and the full path starts over or reports the
  // error.
  if (position_ < text_.size() && text_[position_] == '"') {
    const size_t run = plainRun(text_.substr(position_ + 1));
    if (position_ + 1 + run < text_.size() && text_[position_ + 1 + run] == '"') {
      value.assign(text_, position_ + 1, run);
      position_ += run + 2;
      return {};
    }
  }
  QX_TRY(expect(Kind::kString));
  const std::string_view text = QX_TRY(scanString(&value));
  // scanString may give a view of the text instead of value. After a failure, value may hold the
  // part decoded so far.
  if (text.data() != value.data()) value.assign(text);
  return {};
}

Result<std::string_view> Reader::ReadStringView() {
  QX_TRY(expect(Kind::kString));
  // The view may be of scratch_, so it holds only until the next string or key is read.
  return scanString(&scratch_);
}

Result<Value> Reader::ReadValue() {
  switch (QX_TRY(Peek())) {
    case Kind::kNull: QX_TRY(scanWord("null")); break;
    case Kind::kBool: return Value(QX_TRY(ReadBool()));
    // Numbers keep their spelling, so no digits are lost to rounding.
    case Kind::kNumber: return Value(Number{std::string(QX_TRY(ReadNumber()))});
    case Kind::kString: return Value(QX_TRY(ReadString()));
    case Kind::kArray: {
      Array elements;
      QX_TRY(BeginArray());
      while (QX_TRY(NextElement())) elements.push_back(QX_TRY(ReadValue()));
      return Value(std::move(elements));
    }
    case Kind::kObject: {
      Object members;
      QX_TRY(BeginObject());
      // The last of several equal keys wins: {"a":1,"a":2} gives 2.
      for (std::string key; QX_TRY(NextKey(key));) members.insert_or_assign(key, QX_TRY(ReadValue()));
      return Value(std::move(members));
    }
  }
  return Value();
}

Result<std::string_view> Reader::ReadRaw() {
  const Kind kind = QX_TRY(Peek());
  // Taken after Peek has skipped the space, so the raw text starts at the value. Space inside the
  // value is kept.
  const size_t start = position_;
  switch (kind) {
    case Kind::kNull: QX_TRY(scanWord("null")); break;
    case Kind::kBool: QX_TRY(ReadBool()); break;
    case Kind::kNumber: QX_TRY(ReadNumber()); break;
    case Kind::kString: QX_TRY(scanString(nullptr)); break;
    case Kind::kArray:
      QX_TRY(BeginArray());
      while (QX_TRY(NextElement())) QX_TRY(ReadRaw());
      break;
    case Kind::kObject:
      QX_TRY(BeginObject());
      for (std::string key; QX_TRY(NextKey(key));) QX_TRY(ReadRaw());
      break;
  }
  return text_.substr(start, position_ - start);
}

// A value ends at the comma or closing bracket of what holds it.
Result<std::string_view> Reader::SkimRaw() {
  // Checks no grammar: the result may be invalid JSON, and kinds of brackets are not told apart.
  // From {"a":[1,2]},3 it takes {"a":[1,2]}. Space before the comma stays in the result.
  skipSpace();
  const size_t start = position_;
  for (size_t depth = 0; position_ < text_.size();) {
    const char c = text_[position_];
    if (c == '"') {
      for (++position_; position_ < text_.size();) {
        position_ += plainRun(text_.substr(position_));
        if (position_ >= text_.size()) break;
        const char stop = text_[position_];
        // A backslash takes the next byte with it, so \" does not end the string. This may step
        // past the end of the text, hence the comparisons with >=.
        position_ += stop == '\\' ? 2 : 1;
        if (stop == '"') break;
      }
      continue;
    }
    if ((c == ',' || c == ']' || c == '}') && depth == 0) break;
    if (c == '{' || c == '[') ++depth;
    // Cannot wrap below 0, since a closer at depth 0 has already left the loop.
    if (c == '}' || c == ']') --depth;
    ++position_;
  }
  // The value must lie inside an array or object. One that runs to the end of the text is an
  // error, even if complete.
  if (position_ >= text_.size()) return syntaxError("");
  if (position_ == start) return syntaxError("invalid character looking for beginning of value");
  return text_.substr(start, position_ - start);
}

Status Reader::BeginArray() { return begin(Kind::kArray); }
Result<bool> Reader::NextElement() { return next(']'); }
Status Reader::BeginObject() { return begin(Kind::kObject); }

Result<bool> Reader::NextKey(std::string& key) {
  std::string_view name;
  if (!QX_TRY(NextKey(name))) return false;
  key.assign(name);
  return true;
}

// The common shape, a name without escapes right after the bracket or a comma, with no Result on the way. Anything
// else is left, unconsumed, to the full path.
bool Reader::nextPlainKey(std::string_view& key) {
  // All the work is done on this copy. position_ and first_ change only once the colon is found,
  // so that NextKey can start again from the same place.
  size_t at = position_;
  const auto skip = [&] {
    while (at < text_.size() && isSpace(text_[at])) ++at;
  };
  skip();
  if (at >= text_.size()) return false;
  if (!first_) {
    if (text_[at] != ',') return false;
    ++at;
    skip();
  }
  if (at >= text_.size() || text_[at] != '"') return false;
  // Names are short, so a byte at a time.
  const size_t start = ++at;
  for (; at < text_.size() && kPlainByte[static_cast<unsigned char>(text_[at])]; ++at) {
  }
  if (at >= text_.size() || text_[at] != '"') return false;
  const std::string_view name = text_.substr(start, at - start);
  ++at;
  skip();
  if (at >= text_.size() || text_[at] != ':') return false;
  key = name;
  first_ = false;
  position_ = at + 1;
  return true;
}

Result<bool> Reader::NextKey(std::string_view& key) {
  if (nextPlainKey(key)) return true;
  // A comma before the closing brace passes here, but then no quote follows, so {"a":1,} fails at
  // the brace.
  if (!QX_TRY(next('}'))) return false;
  skipSpace();
  if (!text_.substr(position_).starts_with('"')) return syntaxError("invalid character looking for an object key");
  key = QX_TRY(scanString(&scratch_));
  if (key.data() == scratch_.data()) {
    // The next decoded string would overwrite scratch_, so the name gets a copy that lasts until
    // its object ends. Views of the text need none.
    key = decodedKeys_.emplace_front(scratch_);
    ++decodedCount_;
  }
  skipSpace();
  if (!text_.substr(position_).starts_with(':')) return syntaxError("invalid character after object key");
  ++position_;
  return true;
}

Status Reader::Finish() {
  skipSpace();
  if (position_ < text_.size()) return syntaxError("invalid character after top-level value");
  return {};
}

Status Reader::expect(Kind kind) {
  // Peek has also moved position_ to the first byte of the value, on which the callers rely.
  const Kind found = QX_TRY(Peek());
  if (found != kind) return TypeError(KindName(found), KindName(kind));
  return {};
}

Status Reader::begin(Kind kind) {
  QX_TRY(expect(kind));
  // ReadValue, ReadRaw and countIn call themselves for each level, so this limit also bounds their
  // use of the stack.
  if (++depth_ > kMaxDepth) return syntaxError("nested too deeply");
  ++position_;
  first_ = true;
  if (kind != Kind::kObject) return {};
  // Room for a few levels of records at once, rather than growing a step at a time in every reader.
  if (objects_.capacity() == 0) objects_.reserve(8);
  // Remembers how many decoded names the outer objects hold, so that next drops only those of this
  // one.
  objects_.push_back(decodedCount_);
  return {};
}

Result<bool> Reader::next(char closer) {
  skipSpace();
  // One flag serves all levels. Whoever closes an inner array, even an empty one, leaves it false,
  // which is right for the outer level: that has just had an element.
  const bool first = std::exchange(first_, false);
  const char c = position_ < text_.size() ? text_[position_] : '\0';
  if (c == closer) {
    ++position_;
    --depth_;
    if (closer == '}') {
      // If the count was 2 at the opening brace and is 5 now, the three newest names go. Views of
      // them end here.
      for (; decodedCount_ > objects_.back(); --decodedCount_) decodedKeys_.pop_front();
      objects_.pop_back();
    }
    return false;
  }
  if (first) return true;
  if (c != ',') return syntaxError("invalid character after a value");
  ++position_;
  return true;
}

// From the opening quote. Most strings mean their text as it stands, and give a view of it; the others are decoded into
// *decoded, if given, and give a view of that.
Result<std::string_view> Reader::scanString(std::string* decoded) {
  const size_t first = ++position_;
  position_ += plainRun(text_.substr(position_));
  // Gives the text between the quotes and steps past the closing one: for "abc" at byte 0, first
  // is 1, the length is 4 - 1 = 3, and position_ becomes 5.
  if (position_ < text_.size() && text_[position_] == '"') return text_.substr(first, position_++ - first);
  if (decoded != nullptr) decoded->assign(text_, first, position_ - first);
  for (;;) {
    const size_t run = plainRun(text_.substr(position_));
    if (decoded != nullptr) decoded->append(text_, position_, run);
    position_ += run;

    const text::DecodedRune next = text::DecodeRune(text_.substr(position_));
    // Size 0 is the end of the text. Raw controls, line breaks included, are not allowed in a
    // string and must be escaped.
    if (next.Size == 0 || next.Rune < ' ') return syntaxError("invalid character in string");
    if (next.Rune == '\\') {
      QX_TRY(scanEscape(decoded));
      continue;
    }
    position_ += next.Size;
    // Without a target the string was only checked, and the empty view says nothing about its
    // text.
    if (next.Rune == '"') return decoded != nullptr ? std::string_view(*decoded) : std::string_view();
    if (decoded != nullptr) text::AppendRune(*decoded, next.Rune);
  }
}

Status Reader::scanEscape(std::string* decoded) {
  // The two tables run in parallel: n is at index 5 here, and so is the line feed below. A change
  // to one needs the same change to the other.
  constexpr std::string_view kLetters = "\"\\/bfnrt";
  constexpr std::string_view kMeanings = "\"\\/\b\f\n\r\t";

  char32_t rune = 0;
  if (const std::optional<char32_t> unit = codeUnit(text_.substr(position_))) {
    rune = *unit;
    position_ += 6;
    const char32_t low = codeUnit(text_.substr(position_)).value_or(0);
    if ((rune & 0xFC00) == 0xD800 && (low & 0xFC00) == 0xDC00) {
      // Joins a surrogate pair: D83D and DE00 give 0x3D << 10 | 0x200 = 0xF600, and with 0x10000
      // added 0x1F600. Without a fitting second half only the first escape is consumed, and what
      // follows is scanned on its own.
      rune = 0x10000 + ((rune & 0x3FF) << 10 | (low & 0x3FF));
      position_ += 6;
    }
  } else if (++position_ < text_.size() && text::Contains(kLetters, text_[position_])) {
    rune = kMeanings[kLetters.find(text_[position_++])];
  } else {
    return syntaxError("invalid escape in string");
  }
  if (decoded != nullptr) text::AppendRune(*decoded, rune);
  return {};
}

Status Reader::scanWord(std::string_view word) {
  // Goes letter by letter, so that the error points at the first wrong one: byte 3 in "nul!".
  for (const char letter : word) {
    if (!text_.substr(position_).starts_with(letter)) return syntaxError("invalid character in literal");
    ++position_;
  }
  return {};
}

Error Reader::syntaxError(std::string_view problem) const {
  // At the end of the text any problem becomes the same one, so callers need not check for the end
  // themselves.
  return SyntaxError(position_ < text_.size() ? problem : kUnexpectedEnd, position_);
}

Result<Value> Parse(std::string_view text) {
  Reader reader(text);
  Value value = QX_TRY(reader.ReadValue());
  // Without this, "1 2" would pass as 1.
  QX_TRY(reader.Finish());
  return value;
}

Status Validate(std::string_view text) {
  Reader reader(text);
  QX_TRY(reader.ReadRaw());
  return reader.Finish();
}

Result<bool> HasMember(Reader& reader, std::string_view name) {
  bool found = false;
  QX_TRY(reader.BeginObject());
  for (std::string_view key; QX_TRY(reader.NextKey(key));) {
    found = found || key == name;
    // Reads on after a match, so that the rest of the object is checked and the reader stands
    // behind it.
    QX_TRY(reader.ReadRaw());
  }
  return found;
}

Result<ElementCount> CountElements(std::string_view text) {
  Reader reader(text);
  ElementCount count;
  QX_TRY(countIn(reader, count, true));
  QX_TRY(reader.Finish());
  return count;
}

Result<std::optional<char>> Stream::Peek() {
  for (;; Skip()) {
    const std::string_view chunk = QX_TRY(input_.Peek());
    if (chunk.empty()) return std::nullopt;
    if (!isSpace(chunk.front())) return chunk.front();
  }
}

Result<std::optional<std::string>> Stream::Next(size_t maxSize) {
  if (!QX_TRY(Peek())) return std::nullopt;
  // Peek has consumed the space before the value, so this is the place of its first byte.
  const size_t start = input_.Offset();
  std::string text;
  for (Extent extent; !extent.Complete();) {
    const std::string_view chunk = QX_TRY(input_.Peek());
    // A number at the very end of the input is complete only here. A value cut short also leaves
    // the loop, and fails the validation.
    if (chunk.empty()) break;
    const size_t size = extent.Scan(chunk);
    // Checked before the append, so the text never outgrows maxSize and the subtraction cannot
    // wrap.
    if (size > maxSize - text.size()) return Fail("the JSON value is larger than {} bytes", maxSize);
    text.append(chunk, 0, size);
    input_.Consume(size);
  }
  // A fault is told at its place in the input, not in the value.
  if (Status valid = Validate(text); !valid) {
    const SyntaxError* fault = valid.error().Outermost<SyntaxError>();
    if (fault == nullptr) return valid.error();
    // A fault at byte 7 of a value that starts at byte 100 is told as byte 107.
    return Error(SyntaxError(fault->Problem, start + fault->Offset));
  }
  return text;
}

}  // namespace qx::json
