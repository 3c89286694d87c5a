/*
 * Matches the fields a credential type asks for against the titled fields of a vault item. Each
 * public function first takes the item's fields into a local vector, and findField then walks the
 * wanted names, asking getFieldFromItem for an unambiguous match on each. The pointers handed
 * around point into that vector, so what leaves a public function is a copy, a flag or a map of
 * values.
 */
#include "plugins/runner/fields.h"

#include <algorithm>
#include <array>

#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "security/totp/totp.h"

namespace qx::runner {
namespace {

using decryptedvaultitem::ItemField;
using Fields = std::vector<ItemField>;

// One joint replaces every blank of the name at once: "Access Key" matches "access_key" and
// "ACCESSKEY", but "Access Key ID" does not match "access_key-id".
bool isCandidateField(std::string_view title, std::string_view name) {
  return std::ranges::any_of(std::array{"_", "-", "", " "}, [&](std::string_view joint) {
    return text::EqualFold(title, text::ReplaceAll(name, " ", joint));
  });
}

// Null means either no match or an ambiguous one. A single match counts even inside a section;
// sections matter only as a tie-break.
const ItemField* getFieldFromItem(const Fields& fields, std::string_view name) {
  std::vector<const ItemField*> matches;
  for (const ItemField& field : fields) {
    if (isCandidateField(field.Title, name)) matches.push_back(&field);
  }
  if (matches.size() > 1) std::erase_if(matches, [](const ItemField* field) { return field->Section.has_value(); });
  return matches.size() == 1 ? matches.front() : nullptr;
}

// The first that has a value. Failing that the first at all, so that an empty field does not hide a filled alternative.
const ItemField* findField(const Fields& fields, const schema::CredentialField& wanted) {
  std::vector<std::string_view> names = {wanted.Name};
  names.insert(names.end(), wanted.AlternativeNames.begin(), wanted.AlternativeNames.end());
  if (text::EqualFold(wanted.Name, "token")) names.push_back("credential");

  const ItemField* first = nullptr;
  for (const std::string_view name : names) {
    const ItemField* field = getFieldFromItem(fields, name);
    if (field != nullptr && !field->GetValueAsString().empty()) return field;
    // Keeps the earliest match, which is empty if the loop goes on, for when no later name has a
    // value.
    if (first == nullptr) first = field;
  }
  return first;
}

Error missing(const schema::CredentialField& wanted) { return Fail("could not find field {}", wanted.Name); }

}  // namespace

Result<ItemField> SearchFieldAndAliasesInItem(const local::DecryptedVaultItem& item,
                                              const schema::CredentialField& wanted) {
  const Fields fields = item.Fields();
  if (const ItemField* field = findField(fields, wanted)) return *field;
  return missing(wanted);
}

bool ItemHasAllRequiredFields(const local::DecryptedVaultItem& item, const schema::CredentialType& type) {
  const Fields fields = item.Fields();
  return std::ranges::all_of(type.Fields, [&](const schema::CredentialField& wanted) {
    if (wanted.Optional) return true;
    const ItemField* field = findField(fields, wanted);
    return field != nullptr && !field->GetValueAsString().empty();
  });
}

Result<sdk::FieldValues> ItemFieldValues(const local::DecryptedVaultItem& item, const schema::CredentialType& type) {
  const Fields fields = item.Fields();
  sdk::FieldValues values;
  for (const schema::CredentialField& wanted : type.Fields) {
    const ItemField* field = findField(fields, wanted);
    // An absent optional field gets no entry, while a field that is present but empty gets an
    // empty one.
    if (field == nullptr && wanted.Optional) continue;
    if (field == nullptr) return missing(wanted);
    std::string value = field->GetValueAsString();
    // The item stores the secret from which the code is computed; a failure here fails the whole
    // call.
    if (field->Type == decryptedvaultitem::FieldType::kOTP) value = QX_TRY(totp::GenerateTOTP(value));
    values[wanted.Name] = std::move(value);
  }
  return values;
}

}  // namespace qx::runner
