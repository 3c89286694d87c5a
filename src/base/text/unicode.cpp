/*
 * Decodes, encodes, classifies and maps UTF-8 with the help of utf8proc. DecodeRune and AppendRune
 * are the base: most functions walk the text with the one and rebuild it with the other, so an
 * invalid byte comes out as U+FFFD, three bytes long. Normalization is the exception and copies
 * such bytes as they are. ASCII is handled without the library in the common paths, and those
 * shortcuts must give the same answers as the general ones.
 */
#include "base/text/unicode.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>

namespace qx::text {
namespace {

bool isContinuation(char byte) { return (byte & 0xC0) == 0x80; }
bool endsInASCII(std::string_view text) { return !text.empty() && (text.back() & 0x80) == 0; }

const utf8proc_uint8_t* bytesOf(std::string_view text) {
  return reinterpret_cast<const utf8proc_uint8_t*>(text.data());
}

// Relies on the order of utf8proc's category constants, where letters, marks, numbers,
// punctuation, symbols and separators follow one another. A range thus covers whole groups.
bool inCategories(char32_t rune, utf8proc_category_t first, utf8proc_category_t last) {
  const utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(rune));
  return category >= first && category <= last;
}

// Ends because DecodeRune gives a size of at least 1 for any text that is not empty.
void forEachRune(std::string_view text, const auto& visit) {
  while (!text.empty()) {
    const DecodedRune next = DecodeRune(text);
    visit(next.Rune);
    text.remove_prefix(next.Size);
  }
}

std::string mapRunes(std::string_view text, char32_t (*map)(char32_t)) {
  std::string mapped;
  mapped.reserve(text.size());
  forEachRune(text, [&](char32_t rune) { AppendRune(mapped, map(rune)); });
  return mapped;
}

// Going through upper case brings together letters that share a capital: both forms of the small
// sigma, σ and ς, become Σ and then σ. Lowering alone would keep them apart.
char32_t fold(char32_t rune) {
  // The Turkish dotted and dotless i have case mappings to ASCII, but no simple folding.
  return rune == U'İ' || rune == U'ı' ? rune : ToLower(ToUpper(rune));
}

// The size in bytes of the valid text at the front, which is 0 when the first byte is already
// invalid.
size_t validPrefix(std::string_view text) {
  size_t size = 0;
  while (size < text.size()) {
    const DecodedRune next = DecodeRune(text.substr(size));
    if (!next.Valid()) break;
    size += next.Size;
  }
  return size;
}

// Expects valid UTF-8, which normalized ensures by passing runs measured with validPrefix.
void appendNormal(std::string& normal, std::string_view valid, utf8proc_option_t form) {
  const auto options = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | form);
  const auto decompose = [&](std::vector<utf8proc_int32_t>& runes) {
    return utf8proc_decompose(bytesOf(valid), std::ssize(valid), runes.data(), std::ssize(runes), options);
  };
  std::vector<utf8proc_int32_t> runes;
  // The first call has no room to write and only returns the length needed; the second fills the
  // buffer. A negative result is an error code and counts as no runes.
  runes.resize(std::max<utf8proc_ssize_t>(decompose(runes), 0));
  decompose(runes);
  if ((form & UTF8PROC_COMPOSE) != 0) {
    // Composition works in place on the decomposed runes and returns the new, possibly smaller,
    // length.
    runes.resize(std::max<utf8proc_ssize_t>(utf8proc_normalize_utf32(runes.data(), std::ssize(runes), options), 0));
  }
  for (const utf8proc_int32_t rune : runes) AppendRune(normal, rune);
}

// Invalid bytes pass through unchanged.
std::string normalized(std::string_view text, utf8proc_option_t form) {
  std::string normal;
  while (!text.empty()) {
    const size_t valid = validPrefix(text);
    if (valid > 0) {
      appendNormal(normal, text.substr(0, valid), form);
    } else {
      normal += text.front();
    }
    // Removes the run just normalized, or the one invalid byte just copied. Such a byte also
    // separates runs, so nothing composes across it.
    text.remove_prefix(std::max<size_t>(valid, 1));
  }
  return normal;
}

}  // namespace

DecodedRune DecodeRune(std::string_view text) {
  if (text.empty()) return {};
  if (const auto first = static_cast<unsigned char>(text.front()); first < 0x80) return {first, 1};
  utf8proc_int32_t rune = 0;
  const utf8proc_ssize_t size = utf8proc_iterate(bytesOf(text), std::ssize(text), &rune);
  // The size of 1 marks an error. A U+FFFD that is really in the text takes 3 bytes, and Valid
  // tells the two apart by that.
  if (size <= 0) return {kReplacementRune, 1};
  return {static_cast<char32_t>(rune), static_cast<size_t>(size)};
}

DecodedRune DecodeLastRune(std::string_view text) {
  if (text.empty()) return {};
  size_t size = 1;
  while (size < 4 && size < text.size() && isContinuation(text[text.size() - size])) ++size;
  const DecodedRune last = DecodeRune(text.substr(text.size() - size));
  // The character has to reach exactly to the end of the text. For "a" followed by a stray 0x80
  // the walk goes back to "a", which decodes to 1 byte and not 2, so the last byte alone is
  // reported as invalid.
  return last.Size == size ? last : DecodedRune{kReplacementRune, 1};
}

void AppendRune(std::string& text, char32_t rune) {
  if (rune < 0x80) return text.push_back(static_cast<char>(rune));
  // Surrogates and values above U+10FFFF have no encoding in UTF-8.
  if (!utf8proc_codepoint_valid(static_cast<utf8proc_int32_t>(rune))) rune = kReplacementRune;
  std::array<utf8proc_uint8_t, 4> bytes;
  text.append(bytes.begin(), bytes.begin() + utf8proc_encode_char(static_cast<utf8proc_int32_t>(rune), bytes.data()));
}

std::u32string ToRunes(std::string_view text) {
  std::u32string runes;
  forEachRune(text, [&](char32_t rune) { runes += rune; });
  return runes;
}

std::string FromRunes(std::u32string_view runes) {
  std::string text;
  for (const char32_t rune : runes) AppendRune(text, rune);
  return text;
}

size_t RuneCount(std::string_view text) {
  size_t count = 0;
  forEachRune(text, [&](char32_t) { ++count; });
  return count;
}

bool IsValidUTF8(std::string_view text) { return validPrefix(text) == text.size(); }

std::string_view TruncateBytes(std::string_view text, size_t size) {
  if (size >= text.size()) return text;
  // Here text[size] is the first byte left out. If it continues a character, the cut moves back to
  // where that character starts: "aé" cut at 2 gives "a". Three steps are enough for a character
  // of four bytes, and they bound the loss in a run of invalid bytes.
  for (int steps = 0; steps < 3 && size > 0 && isContinuation(text[size]); ++steps) --size;
  return text.substr(0, size);
}

bool IsSpace(char32_t rune) {
  // The controls among these, such as tab, newline and U+0085, have the category Cc, which the
  // test below would miss.
  if (rune < 0x100) return (rune >= '\t' && rune <= '\r') || rune == ' ' || rune == 0x85 || rune == 0xA0;
  return inCategories(rune, UTF8PROC_CATEGORY_ZS, UTF8PROC_CATEGORY_ZP);
}

bool IsControl(char32_t rune) { return rune < ' ' || (rune >= 0x7F && rune < 0xA0); }

bool IsGraphic(char32_t rune) {
  return rune < 0x80 ? !IsControl(rune) : inCategories(rune, UTF8PROC_CATEGORY_LU, UTF8PROC_CATEGORY_ZS);
}

bool IsPrint(char32_t rune) {
  // The range ends at the symbols, just before the space separators, so a no-break space is
  // graphic but not printable.
  return rune < 0x80 ? !IsControl(rune) : inCategories(rune, UTF8PROC_CATEGORY_LU, UTF8PROC_CATEGORY_SO);
}

char32_t ToLower(char32_t rune) {
  if (rune < 0x80) return rune >= 'A' && rune <= 'Z' ? rune + ('a' - 'A') : rune;
  return utf8proc_tolower(static_cast<utf8proc_int32_t>(rune));
}

char32_t ToUpper(char32_t rune) {
  if (rune < 0x80) return rune >= 'a' && rune <= 'z' ? rune - ('a' - 'A') : rune;
  // Unicode gives the sharp s no simple upper case, though utf8proc does.
  return rune == U'ß' ? rune : utf8proc_toupper(static_cast<utf8proc_int32_t>(rune));
}

std::string ToLower(std::string_view text) { return mapRunes(text, ToLower); }
std::string ToUpper(std::string_view text) { return mapRunes(text, ToUpper); }
std::string FoldCase(std::string_view text) {
  // Keys are mostly ASCII, where folding is lowering.
  if (std::ranges::all_of(text, [](char byte) { return (byte & 0x80) == 0; })) {
    std::string folded(text);
    for (char& byte : folded) byte = byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
    return folded;
  }
  return mapRunes(text, fold);
}

bool EqualFold(std::string_view a, std::string_view b) {
  // A lookup compares one name with thousands, which tend to start alike.
  if (endsInASCII(a) && endsInASCII(b) && ToLower(a.back()) != ToLower(b.back())) return false;
  while (!a.empty() && !b.empty()) {
    const DecodedRune left = DecodeRune(a);
    const DecodedRune right = DecodeRune(b);
    if (left.Rune != right.Rune && fold(left.Rune) != fold(right.Rune)) return false;
    // Each side moves by its own size, as equal characters may differ in length: the Kelvin sign
    // has 3 bytes and k has 1.
    a.remove_prefix(left.Size);
    b.remove_prefix(right.Size);
  }
  return a.empty() && b.empty();
}

std::string_view TrimSpace(std::string_view text) { return TrimRightSpace(TrimLeftSpace(text)); }

std::string_view TrimLeftSpace(std::string_view text) {
  // An empty text decodes to U+FFFD, which is no space, so the loop needs no check for the end.
  for (DecodedRune first; IsSpace((first = DecodeRune(text)).Rune);) text.remove_prefix(first.Size);
  return text;
}

std::string_view TrimRightSpace(std::string_view text) {
  for (DecodedRune last; IsSpace((last = DecodeLastRune(text)).Rune);) text.remove_suffix(last.Size);
  return text;
}

std::vector<std::string> Fields(std::string_view text) {
  std::vector<std::string> words;
  // After the trim the text starts with a character that is no space, so each round takes at least
  // one character.
  while (!(text = TrimLeftSpace(text)).empty()) {
    size_t size = 0;
    for (DecodedRune next; size < text.size() && !IsSpace((next = DecodeRune(text.substr(size))).Rune);) {
      size += next.Size;
    }
    words.emplace_back(text.substr(0, size));
    text.remove_prefix(size);
  }
  return words;
}

std::string NFKD(std::string_view text) {
  return normalized(text, static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT));
}

std::string NFC(std::string_view text) { return normalized(text, UTF8PROC_COMPOSE); }

std::string StripUnprintable(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  forEachRune(text, [&](char32_t rune) {
    if (IsGraphic(rune) || IsSpace(rune)) AppendRune(kept, rune);
  });
  return kept;
}

std::string ForeignLine(std::string_view text, size_t limit) {
  std::string kept;
  kept.reserve(std::min(text.size(), limit));
  bool cut = false;
  forEachRune(text, [&](char32_t rune) {
    // Once something was cut, all that follows is dropped, even a shorter character that would
    // still fit. Unprintable characters are skipped before the size check and so never cause a
    // cut.
    if (cut || !(IsGraphic(rune) || IsSpace(rune))) return;
    std::string next;
    AppendRune(next, IsSpace(rune) ? U' ' : rune);
    // The limit is in bytes and leaves out the "...", so the result may be 3 bytes longer. With a
    // limit of 4, "abcé" becomes "abc...", as é needs 2 bytes.
    if (kept.size() + next.size() > limit) {
      cut = true;
      return;
    }
    kept += next;
  });
  if (cut) kept += "...";
  return kept;
}

}  // namespace qx::text
