#include "terminal/input/field_assignment.h"

#include <algorithm>

#include "base/text/strings.h"
#include "core/errors/errors.h"
#include "core/uuid/uuid.h"
#include "records/local/item.h"
#include "terminal/output/item_conversion.h"

namespace qx::input {
namespace {

using decryptedvaultitem::FieldDesignation;
using decryptedvaultitem::FieldType;
using decryptedvaultitem::ItemField;
using decryptedvaultitem::VaultItemField;
using decryptedvaultitem::VaultItemSection;
using local::DecryptedVaultItem;

constexpr std::string_view kOTPPrefix = "TOTP_";

bool isBuiltIn(const ItemField& field) { return field.Designation != FieldDesignation::kNone || !field.Section; }

Error refusal(std::string_view title, const Error& reason) {
  return Fail("Nothing changed. Couldn't set the value for {} because {}.", Quote(title), reason);
}

Status checkSupported(const ItemField& field, FieldType type) {
  switch (type) {
    case FieldType::kUnknown:
    case FieldType::kSSHKey: return refusal(field.Title, Fail("unknown field types aren't supported yet"));
    case FieldType::kAddress: return refusal(field.Title, Fail("address fields aren't supported yet"));
    case FieldType::kCreditCardType:
      return refusal(field.Title, Fail("the credit card type field isn't supported yet"));
    case FieldType::kDate:
    case FieldType::kMonthYear:
    case FieldType::kFile:
      // The title, tags and other values outside sections hold only text.
      if (isBuiltIn(field))
        return refusal(field.Title, Fail("a built-in field can't have the type {}", ToString(type)));
      return {};
    default: return {};
  }
}

// The assignment's value as a field of that type stores it.
Result<json::Value> typedValue(const FieldAssignment& assignment, FieldType type, std::string_view title) {
  if (type == FieldType::kFile) {
    if (!assignment.FileAttributes) return refusal(title, Fail("a file field takes a file: use <field>[file]=<path>"));
    return json::ToValue(*assignment.FileAttributes);
  }
  const std::string sanitized = QX_TRY(output::ValidateAndSanitizeFieldValue(*assignment.Value, type));
  return output::TypedFieldValue(sanitized, type);
}

Result<std::string> newID(std::string_view what, const FieldReference& reference) {
  const Result<uuid::UUID> id = uuid::New();
  if (!id) return errors::Wrapf(id.error(), "failed to generate new {} ID for {}", what, reference.String());
  return id->Short();
}

Status addField(const FieldAssignment& assignment, DecryptedVaultItem& item) {
  const FieldReference& reference = assignment.Reference;
  if (!assignment.Value) return Fail("cannot add a field with no value {}", reference.String());
  VaultItemField field{.T = reference.Field()};
  field.V = QX_TRY(typedValue(assignment, assignment.Type, field.T));
  field.N = QX_TRY(newID("field", reference));
  if (assignment.Type == FieldType::kOTP) field.N.insert(0, kOTPPrefix);
  field.SetType(assignment.Type);

  const std::span<const VaultItemSection> current = item.GetSections();
  std::vector<VaultItemSection> sections(current.begin(), current.end());
  auto section = std::find_if(sections.begin(), sections.end(), [&](const VaultItemSection& candidate) {
    return Matches({candidate.Name, candidate.Title}, reference.Section());
  });
  if (section == sections.end()) {
    const std::string id = QX_TRY(newID("section", reference));
    section = sections.insert(section, {.Title = reference.Section(), .Name = "Section_" + id});
  }
  section->Fields.push_back(std::move(field));
  return item.SetSections(std::move(sections));
}

// A stored field is a one-time password only by virtue of its name.
std::string nameForType(std::string_view name, FieldType type) {
  if (type == FieldType::kConcealed) return std::string(name);
  return fmt::format("{}{}", type == FieldType::kOTP ? kOTPPrefix : "", text::TrimPrefix(name, kOTPPrefix));
}

Status changeField(const FieldAssignment& assignment, DecryptedVaultItem& item, const ItemField& field) {
  // A designated field keeps its type and name and takes the text as it stands. Not a file's path, though: the file
  // would be uploaded for nothing while its path became the password.
  if (field.Designation != FieldDesignation::kNone) {
    if (assignment.TypeSet && assignment.Type == FieldType::kFile) return checkSupported(field, FieldType::kFile);
    return assignment.Value ? item.SetValue(field, *assignment.Value) : Status();
  }
  const FieldType type = assignment.TypeSet ? assignment.Type : field.Type;
  QX_TRY(checkSupported(field, type));
  if (assignment.Value) {
    QX_TRY(item.SetValue(field, QX_TRY(typedValue(assignment, type, field.Title))));
  } else {
    QX_TRY(output::ValidateAndSanitizeFieldValue(field.GetValueAsString(), type));
  }
  if (assignment.TypeSet) QX_TRY(item.SetType(field, type));
  // Last, since the item finds the field by its name.
  std::string name = nameForType(field.Name, type);
  return field.Section && name != field.Name ? item.SetName(field, std::move(name)) : Status();
}

}  // namespace

FieldAssignment FieldAssignment::Setting(FieldReference reference, FieldType type, std::string value) {
  FieldAssignment assignment(std::move(reference));
  assignment.Type = type;
  assignment.Value = std::move(value);
  return assignment;
}

FieldAssignment FieldAssignment::Deleting(FieldReference reference) {
  FieldAssignment assignment(std::move(reference));
  assignment.DeleteField = true;
  return assignment;
}

Status FieldAssignment::Apply(DecryptedVaultItem& item) const {
  const std::optional<ItemField> field = QX_TRY(item.Select(Reference));
  if (!field) return DeleteField ? Status() : addField(*this, item);
  if (field->ReadOnly) return Fail("the {} field cannot be modified", Quote(field->Title));
  if (!DeleteField) return changeField(*this, item, *field);
  if (isBuiltIn(*field)) return Fail("cannot delete {} because it is a built-in field", Quote(Reference.String()));
  return item.RemoveField(*field);
}

FieldAssignment NewGeneratedPasswordAssignment(std::string password, double entropy) {
  FieldAssignment assignment =
      FieldAssignment::Setting(FieldReference("password"), FieldType::kConcealed, std::move(password));
  assignment.Entropy = entropy;
  return assignment;
}

}  // namespace qx::input
