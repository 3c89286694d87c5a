#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result/result.h"

// Random passwords from a recipe, uniform over all that the recipe admits.
namespace qx::spg {

// A set of character classes.
using CTFlag = uint32_t;
inline constexpr CTFlag kUppers = 1;
inline constexpr CTFlag kLowers = 2;
inline constexpr CTFlag kDigits = 4;
inline constexpr CTFlag kSymbols = 8;     // !@.-_*
inline constexpr CTFlag kAmbiguous = 16;  // 0O1Il5S
inline constexpr CTFlag kLetters = kUppers | kLowers;

struct Password {
  std::string Text;
  float Entropy = 0;  // of the recipe, in bits
};

// What is required is also allowed, and exclusion wins over both.
struct CharRecipe {
  int Length = 0;
  CTFlag Allow = 0;
  CTFlag Require = 0;  // at least one character of each class
  CTFlag Exclude = 0;
  std::string AllowChars;
  std::vector<std::string> RequireSets;
  std::string ExcludeChars;

  // Refuses a recipe whose requirements a random draw is too unlikely to meet.
  Result<Password> Generate() const;

  float Entropy() const;

  // The chance that one draw meets every requirement.
  float SuccessProbability() const;

  bool operator==(const CharRecipe&) const = default;
};

}  // namespace qx::spg
