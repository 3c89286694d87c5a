/*
 * Wraps RE2 for searches over string views. The public constructor goes through Compile and stops
 * the program on a bad expression, while Find and FindAll share findFrom. The groups they return
 * are views, so the searched text must outlive them, and copies of a Pattern share one compiled
 * expression.
 */
#include "base/text/pattern.h"

#include <re2/re2.h>

#include "base/text/unicode.h"

namespace qx::text {
namespace {

// A default string_view has a null pointer, so an empty text gets the address of a literal
// instead.
re2::StringPiece piece(std::string_view text) { return {text.empty() ? "" : text.data(), text.size()}; }

std::optional<Pattern::Groups> findFrom(const re2::RE2& compiled, std::string_view text, size_t start) {
  std::vector<re2::StringPiece> found(compiled.NumberOfCapturingGroups() + 1);
  if (!compiled.Match(piece(text), start, text.size(), RE2::UNANCHORED, found.data(), static_cast<int>(found.size()))) {
    return std::nullopt;
  }
  Pattern::Groups groups;
  for (const re2::StringPiece& group : found) groups.emplace_back(group.data(), group.size());
  return groups;
}

}  // namespace

Pattern::Pattern(std::string_view expression) {
  Result<Pattern> pattern = Compile(expression);
  if (!pattern) Panic(pattern.error().Message());
  *this = *std::move(pattern);
}

Result<Pattern> Pattern::Compile(std::string_view expression) {
  Pattern pattern;
  pattern.compiled_ = std::make_shared<re2::RE2>(piece(expression), RE2::Quiet);
  if (!pattern.compiled_->ok()) return Fail("error parsing regexp: {}", pattern.compiled_->error());
  return pattern;
}

bool Pattern::Matches(std::string_view text) const { return RE2::PartialMatch(piece(text), *compiled_); }

std::optional<Pattern::Groups> Pattern::Find(std::string_view text) const { return findFrom(*compiled_, text, 0); }

std::vector<Pattern::Groups> Pattern::FindAll(std::string_view text) const {
  std::vector<Groups> matches;
  size_t start = 0;
  while (std::optional<Groups> groups = findFrom(*compiled_, text, start)) {
    const std::string_view match = groups->front();
    matches.push_back(std::move(*groups));
    // For an empty text the match points into the literal from piece, not into text, so the two
    // pointers cannot be subtracted.
    start = text.empty() ? 0 : match.data() + match.size() - text.data();
    if (start == text.size()) break;
    // Steps a whole character past an empty match, or the search would find it again. With a* on
    // "baa" the loop yields "" at 0, then "aa" from 1, and stops at the end.
    if (match.empty()) start += DecodeRune(text.substr(start)).Size;
  }
  return matches;
}

std::string Pattern::ReplaceAll(std::string_view text, std::string_view replacement) const {
  std::string replaced(text);
  RE2::GlobalReplace(&replaced, *compiled_, piece(replacement));
  return replaced;
}

}  // namespace qx::text
