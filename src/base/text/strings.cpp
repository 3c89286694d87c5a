/*
 * Cuts, trims, joins, parses and formats text byte by byte. Cut and CutLast share cutAt; Split and
 * Lines loop over Cut, and the replacing functions are a Split followed by a Join. The number
 * parsers share parseNumber, which puts the quoted input into its errors.
 */
#include "base/text/strings.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace qx::text {
namespace {

constexpr size_t kNone = std::string_view::npos;

Halves cutAt(std::string_view text, size_t position, size_t size) {
  if (position == kNone) return {.Before = text};
  return {text.substr(0, position), text.substr(position + size), true};
}

// std::from_chars takes a minus for signed types but no plus, so one plus is dropped here. It
// stays in "+-5", which from_chars then refuses.
template <class Number>
Result<Number> parseNumber(std::string_view text, auto... base) {
  std::string_view digits = text;
  if (std::is_signed_v<Number> && digits.starts_with('+') && !digits.starts_with("+-")) digits.remove_prefix(1);

  Number number{};
  const char* last = digits.data() + digits.size();
  const auto [end, failure] = std::from_chars(digits.data(), last, number, base...);
  // Syntax is judged before range: from_chars moves past all the digits even when the value does
  // not fit, so an overlong number followed by "x" is a syntax error.
  if (end != last || failure == std::errc::invalid_argument) return Fail("parsing {}: invalid syntax", Quote(text));
  if (failure != std::errc()) return Fail("parsing {}: value out of range", Quote(text));
  return number;
}

}  // namespace

// Counts "aa" once in "aaa", since the search resumes after the whole match. The check for an
// empty part keeps that step from being zero.
size_t Count(std::string_view text, std::string_view part) {
  if (part.empty()) return 0;
  size_t count = 0;
  for (size_t at = text.find(part); at != kNone; at = text.find(part, at + part.size())) ++count;
  return count;
}

std::string_view TrimPrefix(std::string_view text, std::string_view prefix) {
  return text.starts_with(prefix) ? text.substr(prefix.size()) : text;
}

std::string_view TrimSuffix(std::string_view text, std::string_view suffix) {
  return text.ends_with(suffix) ? text.substr(0, text.size() - suffix.size()) : text;
}

std::string_view Trim(std::string_view text, std::string_view set) { return TrimRight(TrimLeft(text, set), set); }

std::string_view TrimLeft(std::string_view text, std::string_view set) {
  // When every byte is in the set the search gives npos, for which substr would throw; min turns
  // it into an empty result.
  return text.substr(std::min(text.find_first_not_of(set), text.size()));
}

std::string_view TrimRight(std::string_view text, std::string_view set) {
  // With nothing to keep, npos + 1 wraps to 0 and the result is empty.
  return text.substr(0, text.find_last_not_of(set) + 1);
}

Halves Cut(std::string_view text, std::string_view separator) {
  return cutAt(text, text.find(separator), separator.size());
}

Halves CutLast(std::string_view text, std::string_view separator) {
  return cutAt(text, text.rfind(separator), separator.size());
}

std::vector<std::string> Split(std::string_view text, std::string_view separator, size_t limit) {
  std::vector<std::string> pieces;
  // An empty separator would be found at 0 forever, so the text stays whole. A limit of 2 allows
  // one cut, and limits of 0 and 1 allow none.
  while (!separator.empty() && pieces.size() + 1 < limit) {
    const Halves halves = Cut(text, separator);
    if (!halves.Found) break;
    pieces.emplace_back(halves.Before);
    text = halves.After;
  }
  pieces.emplace_back(text);
  return pieces;
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const Halves halves = Cut(text, "\n");
    // "a\r\nb\n" gives "a" and "b": after the last cut nothing is left, which ends the loop.
    lines.emplace_back(TrimSuffix(halves.Before, "\r"));
    text = halves.After;
  }
  return lines;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  return Join(Split(text, from), to);
}

std::string ReplaceFirst(std::string_view text, std::string_view from, std::string_view to) {
  return Join(Split(text, from, 2), to);
}

std::string Repeat(std::string_view text, size_t count) {
  std::string repeated;
  repeated.reserve(text.size() * count);
  while (count-- > 0) repeated += text;
  return repeated;
}

Result<int64_t> ParseInt(std::string_view text, int base) { return parseNumber<int64_t>(text, base); }
Result<uint64_t> ParseUint(std::string_view text, int base) { return parseNumber<uint64_t>(text, base); }
Result<double> ParseFloat(std::string_view text) { return parseNumber<double>(text); }

Result<bool> ParseBool(std::string_view text) {
  for (const std::string_view word : {"1", "t", "T", "true", "True", "TRUE"}) {
    if (text == word) return true;
  }
  for (const std::string_view word : {"0", "f", "F", "false", "False", "FALSE"}) {
    if (text == word) return false;
  }
  return Fail("parsing {}: invalid syntax", Quote(text));
}

std::string FormatFloat(double number) {
  std::array<char, 400> buffer;  // the smallest double has 324 decimal places
  return {buffer.begin(), std::to_chars(buffer.begin(), buffer.end(), number, std::chars_format::fixed).ptr};
}

std::string ShellQuote(std::string_view word) {
  const auto isPlain = [](char c) { return IsAsciiAlnum(c) || Contains("_-./:@%+=,", c); };
  // An empty word has to be quoted, or the shell would see no word at all.
  if (!word.empty() && std::all_of(word.begin(), word.end(), isPlain)) return std::string(word);
  // Single quotes cannot hold a single quote, so each one closes the quoting, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'.
  return "'" + ReplaceAll(word, "'", R"('\'')") + "'";
}

}  // namespace qx::text
