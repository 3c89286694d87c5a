#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"

// Byte-wise string operations. Views that are returned point into the argument.
namespace qx::text {

constexpr bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }
constexpr bool IsAsciiUpper(char32_t c) { return c >= 'A' && c <= 'Z'; }
constexpr bool IsAsciiLower(char32_t c) { return c >= 'a' && c <= 'z'; }
constexpr bool IsAsciiLetter(char32_t c) { return IsAsciiUpper(c) || IsAsciiLower(c); }
constexpr bool IsAsciiAlnum(char32_t c) { return IsAsciiLetter(c) || IsDigit(c); }

constexpr bool Contains(std::string_view text, std::string_view part) { return text.find(part) != text.npos; }
constexpr bool Contains(std::string_view text, char c) { return text.find(c) != text.npos; }
constexpr bool ContainsAny(std::string_view text, std::string_view set) { return text.find_first_of(set) != text.npos; }
constexpr bool ContainsOnly(std::string_view text, std::string_view set) {
  return text.find_first_not_of(set) == text.npos;
}

// Occurrences that do not overlap.
size_t Count(std::string_view text, std::string_view part);

// Without the prefix or suffix, if it is there.
std::string_view TrimPrefix(std::string_view text, std::string_view prefix);
std::string_view TrimSuffix(std::string_view text, std::string_view suffix);

// Without any leading or trailing bytes of the set. For white space, see TrimSpace in unicode.h.
std::string_view Trim(std::string_view text, std::string_view set);
std::string_view TrimLeft(std::string_view text, std::string_view set);
std::string_view TrimRight(std::string_view text, std::string_view set);

struct Halves {
  std::string_view Before;
  std::string_view After;
  bool Found = false;
};

// The text around the first, or last, separator. Without one, all of the text is Before.
Halves Cut(std::string_view text, std::string_view separator);
Halves CutLast(std::string_view text, std::string_view separator);

// Every piece between separators, empty ones included, so an empty text gives one empty piece. With a limit, the last
// piece holds the rest.
std::vector<std::string> Split(std::string_view text, std::string_view separator, size_t limit = SIZE_MAX);

// The lines without their "\n" or "\r\n". A final line break starts no further line.
std::vector<std::string> Lines(std::string_view text);

template <class Range = std::initializer_list<std::string_view>>
std::string Join(const Range& pieces, std::string_view separator) {
  std::string joined;
  std::string_view gap;
  for (const auto& piece : pieces) {
    joined.append(gap).append(piece);
    gap = separator;
  }
  return joined;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
std::string ReplaceFirst(std::string_view text, std::string_view from, std::string_view to);
std::string Repeat(std::string_view text, size_t count);

// The whole text as a number: no white space, and a sign only where the type has one. The errors read
// `parsing "x": invalid syntax` or `...: value out of range`, so do not show them for secret input.
Result<int64_t> ParseInt(std::string_view text, int base = 10);
Result<uint64_t> ParseUint(std::string_view text, int base = 10);
Result<double> ParseFloat(std::string_view text);

// 1, t, T, true, True, TRUE and their opposites.
Result<bool> ParseBool(std::string_view text);

// The shortest plain decimal that reads back as the same number; never an exponent.
std::string FormatFloat(double number);

// One word for a POSIX shell: as it stands when that is safe, else in single quotes.
std::string ShellQuote(std::string_view word);

}  // namespace qx::text
