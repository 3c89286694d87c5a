#include "secrets/refsyntax/reference.h"

#include <algorithm>

#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "terminal/output/item.h"

namespace qx::refsyntax {
namespace {

bool isTokenCharacter(char32_t rune) {
  return text::IsAsciiAlnum(rune) || rune == '_' || rune == '.' || rune == '-' || rune == ' ';
}

// The first character that is not allowed, or an empty text.
std::string firstRefused(std::string_view text, bool (*isAllowed)(char32_t)) {
  const size_t at = std::find_if_not(text.begin(), text.end(), isAllowed) - text.begin();
  std::string refused;
  if (at < text.size()) text::AppendRune(refused, text::DecodeRune(text.substr(at)).Rune);
  return refused;
}

Status requirePart(std::string_view name, std::string_view part) {
  if (part.empty()) return Fail("{} can't be empty. Is there a variable that didn't come through?", name);
  return {};
}

Status checkToken(std::string_view token) {
  const std::string refused = firstRefused(token, isTokenCharacter);
  if (!refused.empty()) return Fail("invalid character in secret reference: '{}' in token \"{}\"", refused, token);
  return {};
}

Status parseField(std::string_view field, output::SecretReference& reference) {
  const std::vector<std::string> pieces = text::Split(field, "?");
  if (pieces.size() > 2) return Fail("query parameters have been specified incorrectly");
  reference.FieldOrFile = pieces[0];
  if (pieces.size() == 1) return {};
  const std::vector<std::string> pair = text::Split(pieces[1], "=");
  if (pair.size() != 2) return Fail("could not parse query parameters");
  reference.Parameters.push_back({.Key = pair[0], .Value = pair[1]});
  return {};
}

std::string_view chooseNameOrID(std::string_view name, std::string_view id) {
  return !name.empty() && std::all_of(name.begin(), name.end(), isTokenCharacter) ? name : id;
}

}  // namespace

bool IsReferenceCharacter(char32_t rune) { return isTokenCharacter(rune) || rune == '/' || rune == '?' || rune == '='; }

Result<output::SecretReference> ParseReference(std::string_view text) {
  if (!text.starts_with(kScheme)) return Fail("secret reference should start with '{}'", kScheme);
  const std::string_view body = text.substr(kScheme.size());
  if (const std::string refused = firstRefused(body, IsReferenceCharacter); !refused.empty()) {
    return Fail("invalid character in secret reference: '{}'", refused);
  }

  const std::vector<std::string> parts = text::Split(body, "/");
  if (parts.size() < 3) {
    return Fail("too few '/': secret references should have at least vault, item and field specified");
  }
  if (parts.size() > 4) {
    return Fail("too many '/': secret references should match qx://<vault>/<item>[/<section>]/<field>");
  }
  output::SecretReference reference{.Vault = parts[0], .Item = parts[1], .Section = parts.size() == 4 ? parts[2] : ""};
  QX_TRY(requirePart("vault", reference.Vault));
  QX_TRY(requirePart("item", reference.Item));
  QX_TRY(requirePart("field", parts.back()));
  QX_TRY(checkToken(reference.Vault));
  QX_TRY(checkToken(reference.Section));
  QX_TRY(checkToken(reference.Item));
  QX_TRY(parseField(parts.back(), reference));
  return reference;
}

void GenerateReferences(output::Item& item) {
  const std::string prefix = fmt::format("{}{}/{}/", kScheme, chooseNameOrID(item.Vault.Name, item.Vault.ID),
                                         chooseNameOrID(item.Title, item.ID));
  for (output::ItemField& field : item.Fields) {
    field.Reference = prefix;
    if (field.Section) field.Reference.append(chooseNameOrID(field.Section->Label, field.Section->ID)).append("/");
    field.Reference += chooseNameOrID(field.Label, field.ID);
  }
}

}  // namespace qx::refsyntax
