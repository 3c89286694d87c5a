/*
 * Checks names, flags and e-mail addresses, and words the failures for the user. The validators
 * return the end of a sentence; Error puts the start before it and makes it a usage error, as
 * RequireQuery does for queries.
 */
#include "terminal/validator/validator.h"

#include <algorithm>

#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "terminal/usage/usage.h"

namespace qx::validator {

Status EnvironmentNameValidator(std::string_view name) {
  QX_TRY(InspectQuery(name));
  if (text::TrimSpace(name) != name) return ErrUntrimmed;
  return {};
}

Status EnvironmentSecretNameValidator(std::string_view name) {
  // This check must come first, since runes.front() below needs at least one rune.
  if (name.empty()) return ErrEmpty;
  const std::u32string runes = text::ToRunes(name);
  // Spaces are tested before the general rule to give the clearer message: "MY KEY" fails with
  // ErrContainsSpaces, "1KEY" with ErrInvalidName, and "_k1" passes.
  if (std::any_of(runes.begin(), runes.end(), text::IsSpace)) return ErrContainsSpaces;
  const auto isAllowed = [](char32_t rune) { return text::IsAsciiAlnum(rune) || rune == '_'; };
  if (text::IsDigit(runes.front()) || !std::all_of(runes.begin(), runes.end(), isAllowed)) return ErrInvalidName;
  return {};
}

Status InspectFlag(std::string_view value) {
  if (value.empty()) return Fail("it's empty.");
  if (text::TrimSpace(value).empty()) return Fail("it only contains whitespace.");
  return {};
}

Result<std::string> InspectEmailAndReturnValidEmail(std::string_view text) {
  QX_TRY(InspectEmail(text));
  return std::string(text);
}

qx::Error Error(std::string_view placeholder, std::string_view value, const qx::Error& failure) {
  // For a malformed address the message quotes what was typed; for other failures it names the
  // placeholder, since the value may be empty.
  if (failure.Is(ErrNotEmail)) return usage::Errorf("Nothing to do. \"{}\" {}", value, failure);
  return usage::Errorf("Nothing to do. {} {}", placeholder, failure);
}

Status RequireQuery(std::string_view placeholder, std::string_view query) {
  if (const Status checked = InspectQuery(query); !checked.ok()) return Error(placeholder, query, checked.error());
  return {};
}

}  // namespace qx::validator
