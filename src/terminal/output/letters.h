#pragma once

#include <span>
#include <string>
#include <string_view>

namespace qx::output {

// The word that output shows for one of the service's one-letter codes.
struct LetterWord {
  std::string_view Letter;
  std::string_view Word;
};

inline std::string WordFor(std::string_view letter, std::span<const LetterWord> table, std::string_view otherwise) {
  for (const LetterWord& row : table) {
    if (row.Letter == letter) return std::string(row.Word);
  }
  return std::string(otherwise);
}

}  // namespace qx::output
