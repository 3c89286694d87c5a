/*
 * Turns text into quoted forms by decoding it one character at a time. Quote and QuoteRune share
 * appendEscaped, and QuoteStart and BackQuote lean on Quote, so escapes for characters are chosen
 * in one place. Invalid bytes are escaped in Quote itself, since they stand for no character.
 */
#include "base/text/quote.h"

#include <fmt/core.h>

#include "base/text/unicode.h"

namespace qx {
namespace {

void appendEscaped(std::string& quoted, char32_t rune, char quote) {
  constexpr std::string_view kControls = "\a\b\f\n\r\t\v";
  constexpr std::string_view kLetters = "abfnrtv";
  const auto code = static_cast<uint32_t>(rune);

  // Comes before the printable test, which the delimiter and the backslash would pass.
  if (rune == static_cast<char32_t>(quote) || rune == '\\') {
    quoted += {'\\', static_cast<char>(rune)};
  } else if (text::IsPrint(rune)) {
    text::AppendRune(quoted, rune);
  } else if (rune >= 0x10000) {
    quoted += fmt::format("\\U{:08x}", code);
  } else if (rune >= 0x80) {
    quoted += fmt::format("\\u{:04x}", code);
  } else if (const size_t index = kControls.find(static_cast<char>(rune)); index != std::string_view::npos) {
    // The two tables run in parallel: a newline is at index 3 in both, which gives \n.
    quoted += {'\\', kLetters[index]};
  } else {
    quoted += fmt::format("\\x{:02x}", code);
  }
}

}  // namespace

std::string Quote(std::string_view text) {
  std::string quoted = "\"";
  while (!text.empty()) {
    const text::DecodedRune next = text::DecodeRune(text);
    if (next.Valid()) {
      appendEscaped(quoted, next.Rune, '"');
    } else {
      // Shows the byte itself, since the decoded rune is U+FFFD whatever the invalid byte was.
      quoted += fmt::format("\\x{:02x}", static_cast<unsigned char>(text.front()));
    }
    text.remove_prefix(next.Size);
  }
  return quoted + '"';
}

std::string QuoteStart(std::string_view text) {
  const std::string_view start = text::TruncateBytes(text, kMaxQuotedSize);
  return start.size() == text.size() ? Quote(text) : Quote(start) + "...";
}

std::string BackQuote(std::string_view text) {
  for (std::string_view rest = text; !rest.empty();) {
    const text::DecodedRune next = text::DecodeRune(rest);
    // Tab is named because IsPrint refuses it.
    if (!next.Valid() || next.Rune == '`' || !(next.Rune == '\t' || text::IsPrint(next.Rune))) return Quote(text);
    rest.remove_prefix(next.Size);
  }
  return fmt::format("`{}`", text);
}

std::string QuoteRune(char32_t rune) {
  std::string quoted = "'";
  appendEscaped(quoted, rune, '\'');
  return quoted + '\'';
}

}  // namespace qx
