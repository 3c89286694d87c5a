#include "base/json/writer.h"

#include <array>
#include <charconv>
#include <cmath>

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
void Writer::Int(int64_t number) { literal(std::to_string(number)); }
void Writer::Uint(uint64_t number) { literal(std::to_string(number)); }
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
  text_ += format_.Indent.empty() ? ":" : ": ";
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
  text_ += '"';
  while (true) {
    size_t run = 0;
    while (run < text.size() && kPlain[static_cast<unsigned char>(text[run])]) ++run;
    text_.append(text, 0, run);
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
