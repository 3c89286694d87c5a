/*
 * Reads and edits an item's fields, whether they are kept in the overview or in the details.
 * Fields gives out copies, each with a Place that says where the original stands; the setters and
 * RemoveField use it to find the original again. Update runs a modification and compares the
 * primary password before and after, so that history and strength follow a change. Without
 * details, Fields yields what the overview has, and the edits here fail with ErrNoDetails.
 */
#include <algorithm>

#include "base/text/strings.h"
#include "records/decryptedvaultitem/password_strength.h"
#include "records/local/item.h"

namespace qx::local {
namespace {

using decryptedvaultitem::DocumentAttributes;
using decryptedvaultitem::FieldType;
using decryptedvaultitem::ItemField;
using decryptedvaultitem::LoginField;
using decryptedvaultitem::VaultItemField;
using decryptedvaultitem::VaultItemSection;
using Store = decryptedvaultitem::FieldPlace::Store;

constexpr Sentinel ErrNoDetails{"the item was read without its details and cannot be edited"};

// A generated password of this many bits has full strength.
constexpr double kFullStrengthEntropy = 72;

Error goneError(const ItemField& field) { return Fail("the item no longer has the {} field", Quote(field.Title)); }

Status checkEditable(const DecryptedVaultItem& item, const ItemField& field) {
  if (!item.Details) return ErrNoDetails;
  if (field.ReadOnly) return Fail("the {} field cannot be modified", Quote(field.Title));
  return {};
}

// Finds the stored field by position, then confirms it by the names of section and field, since an
// earlier edit may have put another field there. The caller must have checked that the details
// exist. The pointer is for immediate use: adding or removing sections or fields can invalidate
// it.
Result<VaultItemField*> sectionField(DecryptedVaultItem& item, const ItemField& field) {
  std::vector<VaultItemSection>& sections = item.Details->Sections;
  if (field.Place.In != Store::kSection || !field.Section || field.Place.Section >= sections.size()) {
    return goneError(field);
  }
  VaultItemSection& section = sections[field.Place.Section];
  if (section.Name != field.Section->Name || field.Place.Index >= section.Fields.size()) return goneError(field);
  VaultItemField& stored = section.Fields[field.Place.Index];
  if (stored.N != field.Name) return goneError(field);
  return &stored;
}

Result<LoginField*> loginField(DecryptedVaultItem& item, const ItemField& field) {
  std::vector<LoginField>& fields = item.Details->LoginFields;
  // A login field is recognised by its designation, not its label, so it is still found after
  // SetName.
  if (field.Place.Index >= fields.size() || fields[field.Place.Index].Designation != field.Name)
    return goneError(field);
  return &fields[field.Place.Index];
}

Status setBuiltIn(DecryptedVaultItem& item, const ItemField& field, const std::string& value) {
  switch (field.Place.In) {
    case Store::kTitle: item.Overview.Title = value; return {};
    case Store::kTags: item.SetTags(text::Split(value, ",")); return {};
    case Store::kURL: item.Overview.SetURL(value); return {};
    case Store::kNotes: item.Details->NotesPlain = value; return {};
    case Store::kPassword: item.Details->Password = value; return {};
    case Store::kLoginField: QX_TRY(loginField(item, field))->Value = value; return {};
    default: return goneError(field);
  }
}

void handlePasswordChange(DecryptedVaultItem& item, std::string_view password, std::string previous, double entropy) {
  item.Details->AddPasswordHistory(std::move(previous));
  // The history is kept for every category, the strength marks only for logins and passwords.
  if (!category::IsLoginOrPassword(item.TemplateUUID)) return;
  const bool generated = entropy > 0;
  // A generated password is rated by its entropy: 36 bits give 50, and 72 or more give 100. Any
  // other is rated from its text and the username.
  item.Overview.PS = generated
                         ? std::min(100.0, entropy / kFullStrengthEntropy * 100)
                         : decryptedvaultitem::OverviewPasswordStrength(item.Details->PrimaryUsername(), password);
  item.Overview.PGRNG = generated;
  item.Overview.PBE = entropy;
}

}  // namespace

std::span<const VaultItemSection> DecryptedVaultItem::GetSections() const {
  if (!Details) return {};
  return Details->Sections;
}

Status DecryptedVaultItem::SetSections(std::vector<VaultItemSection> sections) {
  if (!Details) return ErrNoDetails;
  Details->Sections = std::move(sections);
  return {};
}

std::vector<ItemField> DecryptedVaultItem::Fields() const {
  std::vector<ItemField> fields = Overview.GetFields(TemplateUUID);
  if (!Details) return fields;
  std::vector<ItemField> stored = Details->GetFields();
  // A built-in field gives way when a stored field has the same name, or has that name as its
  // title, so that a reference by name does not find both.
  std::erase_if(fields, [&](const ItemField& builtIn) {
    return std::any_of(stored.begin(), stored.end(), [&](const ItemField& field) {
      return field.Name == builtIn.Name || field.Title == builtIn.Name;
    });
  });
  std::move(stored.begin(), stored.end(), std::back_inserter(fields));
  return fields;
}

Result<std::optional<ItemField>> DecryptedVaultItem::Select(const FieldReference& reference) const {
  std::vector<ItemField> fields = Fields();
  std::vector<ItemField> matches;
  // The positions index this very list and must not repeat, because each match is moved out of it.
  for (const size_t position : reference.Match(fields)) matches.push_back(std::move(fields[position]));
  if (matches.size() > 1) return TooManyFilesOrFieldsFoundError(reference.String(), std::move(matches));
  if (matches.empty()) return std::nullopt;
  return std::move(matches.front());
}

Status DecryptedVaultItem::Update(const FieldModification& modification) {
  if (!Details) return ErrNoDetails;
  // Copied beforehand, since the modification changes the details in place. If it fails, the
  // history is left alone.
  std::string previous = Details->PrimaryPassword();
  QX_TRY(modification.Apply(*this));
  if (const std::string password = Details->PrimaryPassword(); password != previous) {
    handlePasswordChange(*this, password, std::move(previous), modification.GetPasswordEntropy());
  }
  return {};
}

Status DecryptedVaultItem::SetValue(const ItemField& field, json::Value value) {
  QX_TRY(checkEditable(*this, field));
  if (field.Place.In == Store::kSection) {
    QX_TRY(sectionField(*this, field))->V = std::move(value);
    return {};
  }
  if (value.IfString() == nullptr) return Fail("the {} field takes only text", Quote(field.Title));
  return setBuiltIn(*this, field, value.String());
}

Status DecryptedVaultItem::SetType(const ItemField& field, FieldType type) {
  QX_TRY(checkEditable(*this, field));
  // For a field outside the sections this succeeds and changes nothing.
  if (field.Place.In == Store::kSection) QX_TRY(sectionField(*this, field))->SetType(type);
  return {};
}

Status DecryptedVaultItem::SetName(const ItemField& field, std::string name) {
  QX_TRY(checkEditable(*this, field));
  if (field.Place.In == Store::kSection) {
    // The name is part of how sectionField recognises a field, so the caller's ItemField goes
    // stale once the name changes and must be read again.
    QX_TRY(sectionField(*this, field))->N = std::move(name);
  } else if (field.Place.In == Store::kLoginField) {
    QX_TRY(loginField(*this, field))->Name = std::move(name);
  }
  return {};
}

Status DecryptedVaultItem::RemoveField(const ItemField& field) {
  QX_TRY(checkEditable(*this, field));
  // Called for its checks alone: it refuses anything but a section field and proves both positions
  // in range for the erasing below.
  QX_TRY(sectionField(*this, field));
  const auto section = Details->Sections.begin() + field.Place.Section;
  // Later fields move down by one, and later sections too if this one goes, so ItemFields read
  // earlier for them must be read again.
  section->Fields.erase(section->Fields.begin() + field.Place.Index);
  if (section->Fields.empty()) Details->Sections.erase(section);
  return {};
}

Result<std::vector<DocumentAttributes>> DecryptedVaultItem::Files() const {
  std::vector<DocumentAttributes> files;
  if (Details && Details->Document) files.push_back(*Details->Document);
  for (const VaultItemSection& section : GetSections()) {
    for (const VaultItemField& field : section.Fields) {
      if (field.GetType() == FieldType::kFile) files.push_back(QX_TRY(json::FromValue<DocumentAttributes>(field.V)));
    }
  }
  return files;
}

}  // namespace qx::local
