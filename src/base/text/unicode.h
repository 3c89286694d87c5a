#pragma once

#include <string>
#include <string_view>
#include <vector>

// UTF-8 text. Throughout, each invalid byte counts as one U+FFFD.
namespace qx::text {

inline constexpr char32_t kReplacementRune = 0xFFFD;

struct DecodedRune {
  char32_t Rune = kReplacementRune;
  size_t Size = 0;  // 0 only for an empty text

  bool Valid() const { return Rune != kReplacementRune || Size == 3; }
};

DecodedRune DecodeRune(std::string_view text);
DecodedRune DecodeLastRune(std::string_view text);
void AppendRune(std::string& text, char32_t rune);
std::u32string ToRunes(std::string_view text);
std::string FromRunes(std::u32string_view runes);
size_t RuneCount(std::string_view text);
bool IsValidUTF8(std::string_view text);

// The longest prefix of at most that many bytes that splits no character.
std::string_view TruncateBytes(std::string_view text, size_t size);

bool IsSpace(char32_t rune);    // the White_Space property
bool IsControl(char32_t rune);  // Cc
bool IsGraphic(char32_t rune);  // L, M, N, P, S and Zs
bool IsPrint(char32_t rune);    // graphic, with U+0020 as the only space

// Simple case mapping and folding: one character to one character, whatever the locale.
char32_t ToLower(char32_t rune);
char32_t ToUpper(char32_t rune);
std::string ToLower(std::string_view text);
std::string ToUpper(std::string_view text);
bool EqualFold(std::string_view a, std::string_view b);
// Equal for any two texts that EqualFold: a key under which to find them.
std::string FoldCase(std::string_view text);

// The result points into the argument.
std::string_view TrimSpace(std::string_view text);
std::string_view TrimLeftSpace(std::string_view text);
std::string_view TrimRightSpace(std::string_view text);

// The words between runs of white space.
std::vector<std::string> Fields(std::string_view text);

// Invalid bytes pass through unchanged, so that distinct passwords stay distinct.
std::string NFKD(std::string_view text);
std::string NFC(std::string_view text);

// Terminal columns: two for wide characters, none for combining and control characters.
int DisplayWidth(char32_t rune);
int DisplayWidth(std::string_view text);

// Without the characters that are neither graphic nor white space, so that a text cannot steer a terminal.
std::string StripUnprintable(std::string_view text);

// A text that another party sent, to be shown inside a line of ours: unprintable characters go, any other white space
// becomes a space, and a text longer than the limit is cut at a character and ends in "...".
inline constexpr size_t kForeignTextLimit = 1024;
std::string ForeignLine(std::string_view text, size_t limit = kForeignTextLimit);

}  // namespace qx::text
