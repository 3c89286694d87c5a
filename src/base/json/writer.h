#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/json/value.h"

namespace qx::json {

class Reader;

struct Format {
  // One level of indentation; empty for compact text. Empty arrays and objects stay "[]" and "{}".
  std::string_view Indent;
  // Whether <, > and & are written as \u escapes. U+2028 and U+2029 always are.
  bool EscapeHTML = true;
  // Whether characters that are neither graphic nor white space are, too.
  bool EscapeUnprintable = false;
};

// Builds a JSON text. Invalid UTF-8 is written as \ufffd, and a number that is not finite as null.
class Writer {
 public:
  explicit Writer(Format format = {}) : format_(format) {}

  void Null();
  void Bool(bool flag);
  void Int(int64_t number);
  void Uint(uint64_t number);
  void Double(double number);
  void String(std::string_view text);
  void Write(const Value& value);

  // Embeds a JSON text in this writer's format, keeping its key order and its numbers. Anything else becomes null.
  void WriteRaw(std::string_view text);

  void BeginArray() { begin('['); }
  void EndArray() { end(']'); }
  void BeginObject() { begin('{'); }
  void Key(std::string_view key);
  void EndObject() { end('}'); }

  std::string Take() { return std::move(text_); }

 private:
  void begin(char opener);
  void end(char closer);
  void separate();
  void newLine();
  void literal(std::string_view text);
  void quoted(std::string_view text);
  void copyValue(Reader& reader);

  Format format_;
  std::string text_;
  int depth_ = 0;
  bool first_ = true;
  bool afterKey_ = false;
};

// The shortest text that reads back as the same number: 42 rather than 42.0, and an exponent only below 1e-6 or from
// 1e21 on.
std::string FormatNumber(double number);

}  // namespace qx::json
