#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"

namespace re2 {
class RE2;
}

namespace qx::text {

// A regular expression in RE2 syntax, matched in linear time. It matches anywhere in a text unless it is anchored.
class Pattern {
 public:
  // For a pattern written in the source; keep it in a function-local static. A malformed one stops the program.
  explicit Pattern(std::string_view expression);
  static Result<Pattern> Compile(std::string_view expression);

  // The whole match, then each group, as views into the text. A group that took no part is empty.
  using Groups = std::vector<std::string_view>;

  bool Matches(std::string_view text) const;
  std::optional<Groups> Find(std::string_view text) const;
  std::vector<Groups> FindAll(std::string_view text) const;

  // The replacement may name groups as \1 to \9.
  std::string ReplaceAll(std::string_view text, std::string_view replacement) const;

 private:
  Pattern() = default;

  std::shared_ptr<const re2::RE2> compiled_;
};

}  // namespace qx::text
