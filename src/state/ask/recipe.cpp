/*
 * Checks a requested length and a list of class names and turns them into a recipe, with the names
 * folded into one set of flags that is both allowed and required.
 */
#include "state/ask/recipe.h"

#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace qx::ask {
namespace {

constexpr int kMinLength = 1;
constexpr int kMaxLength = 64;
constexpr std::string_view kDefaultClasses = "letters,digits,symbols";

constexpr std::pair<std::string_view, spg::CTFlag> kClasses[] = {
    {"uppercase", spg::kUppers}, {"lowercase", spg::kLowers}, {"letters", spg::kLetters},
    {"digits", spg::kDigits},    {"symbols", spg::kSymbols},  {"ambiguous", spg::kAmbiguous},
};

Result<spg::CTFlag> classNamed(std::string_view wanted) {
  for (const auto& [name, flag] : kClasses) {
    if (name == wanted) return flag;
  }
  return Fail("Value must be one of `{}` or be a valid integer", kDefaultClasses);
}

}  // namespace

Result<spg::CharRecipe> NewPasswordRecipe(int64_t length, const std::optional<std::vector<std::string>>& classes) {
  if (length < kMinLength || length > kMaxLength) {
    return Fail("length must be between {} and {}", kMinLength, kMaxLength);
  }
  spg::CTFlag named = 0;
  // Only a missing list is replaced by the defaults; an empty one names no class.
  for (const std::string& name : classes.value_or(text::Split(kDefaultClasses, ","))) {
    // "Digits" is looked up as "digits", and the first unknown name fails the whole recipe.
    named |= QX_TRY(classNamed(text::ToLower(name)));
  }
  // The range check above keeps the cast to int from losing anything.
  return spg::CharRecipe{
      .Length = static_cast<int>(length), .Allow = named, .Require = named, .Exclude = spg::kAmbiguous};
}

}  // namespace qx::ask
