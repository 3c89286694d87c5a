/*
 * Renders item fields as human-readable text, and both writes and recognises the hint that
 * replaces a concealed value.
 */
#include "terminal/output/item_field.h"

#include "base/text/pattern.h"
#include "base/text/strings.h"
#include "records/decryptedvaultitem/ssh_key.h"
#include "terminal/output/write.h"

namespace qx::output {

Human GeneratorRecipe::HumanReadable(TimeFormatter) const {
  return Human::Labelled(
      {{"length", Length}, {"characterSets", CharacterSets}, {"excludeCharacters", ExcludeCharacters}});
}

std::string ItemField::HumanReadableKeyValue() const {
  if (Value.empty()) return "";
  const std::string separator = ShouldIndentFieldValue() ? "\t" : "";
  // Prints the current code, never the secret held in Value.
  if (Type == "OTP") return Label + ":" + separator + TOTP;
  // CRLF becomes LF first, then each continuation line gets the separator: "a\r\nb" prints as "a",
  // a newline, a tab and "b".
  const std::string lines = text::ReplaceAll(text::ReplaceAll(Value, "\r\n", "\n"), "\n", "\n" + separator);
  return IndentN(Label, 2) + ":" + separator + lines;
}

bool ItemField::ShouldIndentFieldValue() const {
  return ID != decryptedvaultitem::kPrivateKeyField || HoldsRevealHint(Value);
}

Human ItemField::HumanReadable(TimeFormatter) const {
  return Human::Labelled({
      {"Section", Section ? Section->Label : ""},
      {"Label", Label},
      {"Value", Value},
      {"TOTP", TOTP},
      {"Reference", Reference},
  });
}

std::string RevealHint(std::string_view itemID) {
  return fmt::format("[use 'qx item get {} --reveal' to reveal]", itemID);
}

bool HoldsRevealHint(std::string_view text) {
  // Must match what RevealHint writes for an item ID of exactly 26 characters; a letter, digit or
  // underscore touching either bracket defeats the match.
  static const text::Pattern hint(R"((\W|^)\[use 'qx item get .{26} --reveal' to reveal\](\W|$))");
  return hint.Matches(text);
}

}  // namespace qx::output
