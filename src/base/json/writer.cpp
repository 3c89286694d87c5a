#include "base/json/writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/json/reader.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace qx::json {
namespace {

// The bytes that every format writes as they stand.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (char c = ' '; c <= '~'; ++c) plain[c] = !text::Contains("\"\\<>&", c);
  return plain;
}();

// The length of the leading run of bytes that kPlain holds. Most of what we write is base64, identifiers and names,
// so this goes a word at a time where there is a word.
size_t plainRun(std::string_view text) {
  constexpr size_t kWord = sizeof(uint64_t);
  if (std::endian::native != std::endian::little || text.size() < kWord) {
    return std::ranges::find_if(text, [](char c) { return !kPlain[static_cast<unsigned char>(c)]; }) - text.begin();
  }
  // The top bit of each byte of the word at `at` that kPlain does not hold, and perhaps of bytes above it, but of none
  // below: below ' ' borrows, from 0x7f on carries into the top bit or has it, and a special byte becomes 0, borrowing.
  const auto stopsAt = [&](size_t at) {
    constexpr uint64_t kOnes = 0x0101010101010101;
    uint64_t word = 0;
    std::memcpy(&word, text.data() + at, kWord);
    const auto zeroIf = [&](char c) { return (word ^ (kOnes * static_cast<uint8_t>(c))) - kOnes; };
    const uint64_t flags = (word - kOnes * ' ') | (word + kOnes) | word | zeroIf('"') | zeroIf('\\') | zeroIf('<') |
                           zeroIf('>') | zeroIf('&');
    return flags & (kOnes * 0x80);
  };
  for (size_t at = 0; at + kWord < text.size(); at += kWord) {
    if (const uint64_t stops = stopsAt(at); stops != 0) return at + std::countr_zero(stops) / 8;
  }
  // The last word, which may overlap the one before it, whose bytes have passed.
  const size_t last = text.size() - kWord;
  const uint64_t stops = stopsAt(last);
  return stops == 0 ? text.size() : last + std::countr_zero(stops) / 8;
}

// An integer's text, on the stack.
struct IntegerText {
  template <class Integer>
  explicit IntegerText(Integer number) {
    Size = std::to_chars(Digits.begin(), Digits.end(), number).ptr - Digits.data();
  }
  std::string_view View() const { return {Digits.data(), Size}; }

  std::array<char, 20> Digits;
  size_t Size = 0;
};

bool needsCodeUnits(text::DecodedRune next, const Format& format) {
  const char32_t rune = next.Rune;
  if (!next.Valid() || rune < ' ' || rune == 0x2028 || rune == 0x2029) return true;
  if (rune == '<' || rune == '>' || rune == '&') return format.EscapeHTML;
  return format.EscapeUnprintable && !text::IsGraphic(rune) && !text::IsSpace(rune);
}

std::string codeUnits(uint32_t rune) {
  if (rune < 0x10000) return fmt::format("\\u{:04x}", rune);
  return codeUnits(0xD800 + ((rune - 0x10000) >> 10)) + codeUnits(0xDC00 + (rune & 0x3FF));
}

void appendSpecial(std::string& text, text::DecodedRune next, const Format& format) {
  constexpr std::u32string_view kEscaped = U"\"\\\b\f\n\r\t";
  constexpr std::string_view kLetters = "\"\\bfnrt";
  if (const size_t index = kEscaped.find(next.Rune); index != std::u32string_view::npos) {
    text += {'\\', kLetters[index]};
  } else if (needsCodeUnits(next, format)) {
    text += codeUnits(next.Rune);
  } else {
    text::AppendRune(text, next.Rune);
  }
}

}  // namespace

void Writer::Null() { literal("null"); }
void Writer::Bool(bool flag) { literal(flag ? "true" : "false"); }
void Writer::Int(int64_t number) { literal(IntegerText(number).View()); }
void Writer::Uint(uint64_t number) { literal(IntegerText(number).View()); }
void Writer::Double(double number) { literal(std::isfinite(number) ? FormatNumber(number) : "null"); }

void Writer::String(std::string_view text) {
  separate();
  quoted(text);
}

void Writer::Write(const Value& value) {
  switch (value.GetKind()) {
    case Kind::kNull: return Null();
    case Kind::kBool: return Bool(value.Bool());
    case Kind::kNumber: return literal(value.IfNumber()->Text);
    case Kind::kString: return String(value.String());
    case Kind::kArray:
      BeginArray();
      for (const Value& element : value.Elements()) Write(element);
      return EndArray();
    case Kind::kObject:
      BeginObject();
      for (const auto& [key, member] : value.Members()) {
        Key(key);
        Write(member);
      }
      return EndObject();
  }
}

void Writer::WriteRaw(std::string_view text) {
  if (!Validate(text)) return Null();
  Reader reader(text);
  copyValue(reader);
}

void Writer::Key(std::string_view key) {
  String(key);
  text_ += ':';
  if (!format_.Indent.empty()) text_ += ' ';
  afterKey_ = true;
}

void Writer::begin(char opener) {
  separate();
  text_ += opener;
  ++depth_;
  first_ = true;
}

void Writer::end(char closer) {
  --depth_;
  if (!std::exchange(first_, false)) newLine();
  text_ += closer;
}

void Writer::separate() {
  if (std::exchange(afterKey_, false) || depth_ == 0) return;
  if (!std::exchange(first_, false)) text_ += ',';
  newLine();
}

void Writer::newLine() {
  if (format_.Indent.empty()) return;
  text_ += '\n';
  for (int level = 0; level < depth_; ++level) text_ += format_.Indent;
}

void Writer::literal(std::string_view text) {
  separate();
  text_ += text;
}

void Writer::quoted(std::string_view text) {
  // Room for the text as it stands and for what closes the values around it, so that a long one, such as a sealed
  // reply, is not copied again for its closing quote or brace.
  constexpr size_t kEnds = 64;
  if (text_.capacity() - text_.size() < text.size() + 2) text_.reserve(text_.size() + text.size() + kEnds);
  text_ += '"';
  while (true) {
    const size_t run = plainRun(text);
    text_.append(text.data(), run);
    if (run == text.size()) break;
    const text::DecodedRune next = text::DecodeRune(text.substr(run));
    appendSpecial(text_, next, format_);
    text.remove_prefix(run + next.Size);
  }
  text_ += '"';
}

// The text has been validated, so no read fails.
void Writer::copyValue(Reader& reader) {
  const Kind kind = *reader.Peek();
  if (kind == Kind::kArray) {
    *reader.BeginArray();
    for (BeginArray(); *reader.NextElement();) copyValue(reader);
    EndArray();
  } else if (kind == Kind::kObject) {
    *reader.BeginObject();
    BeginObject();
    for (std::string key; *reader.NextKey(key); copyValue(reader)) Key(key);
    EndObject();
  } else if (kind == Kind::kString) {
    String(*reader.ReadString());
  } else {
    literal(*reader.ReadRaw());
  }
}

std::string FormatNumber(double number) {
  const double magnitude = std::abs(number);
  if (magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21)) return text::FormatFloat(number);
  std::array<char, 32> buffer;
  const char* end = std::to_chars(buffer.begin(), buffer.end(), number, std::chars_format::scientific).ptr;
  return text::ReplaceFirst({buffer.cbegin(), end}, "e-0", "e-");
}

}  // namespace qx::json
