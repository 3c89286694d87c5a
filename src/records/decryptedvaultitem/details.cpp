#include "records/decryptedvaultitem/details.h"

#include "base/list/list.h"
#include "base/text/unicode.h"
#include "base/time/time.h"
#include "core/errors/errors.h"
#include "records/decryptedvaultitem/category.h"
#include "records/decryptedvaultitem/ssh_key.h"

namespace qx::decryptedvaultitem {
namespace {

using Store = FieldPlace::Store;

constexpr std::string_view kUsername = "username";
constexpr std::string_view kPassword = "password";

auto* findLoginField(auto& fields, std::string_view designation) {
  return list::Find(fields, designation, &LoginField::Designation);
}

std::string loginValue(const std::vector<LoginField>& fields, std::string_view designation) {
  const LoginField* field = findLoginField(fields, designation);
  return field != nullptr ? field->Value : "";
}

void addMissingLoginFields(ItemDetails& details) {
  if (details.Family != DetailsFamily::kLogin) return;
  for (const auto& [designation, type] : {std::pair(kUsername, "T"), std::pair(kPassword, "P")}) {
    if (findLoginField(details.LoginFields, designation) != nullptr) continue;
    details.LoginFields.push_back(
        {.Name = std::string(designation), .Type = type, .Designation = std::string(designation)});
  }
}

ItemField toItemField(const LoginField& field, size_t index) {
  const bool isPassword = field.Designation == kPassword;
  const FieldDesignation otherRole =
      field.Designation == kUsername ? FieldDesignation::kUsername : FieldDesignation::kNone;
  return {
      .Name = field.Designation,
      .Title = field.Name,
      .Type = isPassword ? FieldType::kConcealed : FieldType::kString,
      .Designation = isPassword ? FieldDesignation::kPassword : otherRole,
      .Value = field.Value,
      .Place = {.In = Store::kLoginField, .Index = index},
  };
}

bool isPassword(const VaultItemField& field) { return field.IsConcealed() && !field.IsTOTP(); }

bool isUsername(const VaultItemField& field) {
  const std::string name = text::ToLower(field.N);
  return name == "username" || name == "account" || name == "email" || field.GetType() == FieldType::kEmail;
}

const VaultItemField* findField(const std::vector<VaultItemSection>& sections, bool (*wanted)(const VaultItemField&)) {
  for (const VaultItemSection& section : sections) {
    for (const VaultItemField& field : section.Fields) {
      if (wanted(field)) return &field;
    }
  }
  return nullptr;
}

// The last username before the section's first password, or else the first one after it.
const VaultItemField* usernameBesidePassword(const VaultItemSection& section) {
  const VaultItemField* username = nullptr;
  bool hasPassword = false;
  for (const VaultItemField& field : section.Fields) {
    if (isPassword(field)) {
      if (username != nullptr) return username;
      hasPassword = true;
    }
    if (isUsername(field)) {
      if (hasPassword) return &field;
      username = &field;
    }
  }
  return nullptr;
}

const VaultItemField* usernameBesidePassword(const std::vector<VaultItemSection>& sections) {
  for (const VaultItemSection& section : sections) {
    if (const VaultItemField* username = usernameBesidePassword(section)) return username;
  }
  return nullptr;
}

std::vector<ItemField> withSSHKeysFirst(std::vector<ItemField> fields) {
  std::vector<ItemField> ordered;
  for (ItemField& field : fields) {
    if (field.Name == kPrivateKeyField) {
      const std::vector<ItemField> group = SSHKeyFieldToFields(std::move(field));
      ordered.insert(ordered.begin(), group.begin(), group.end());
    } else {
      ordered.push_back(std::move(field));
    }
  }
  return ordered;
}

std::string_view typeName(DetailsFamily family) {
  switch (family) {
    case DetailsFamily::kLogin: return "loginItemDetails";
    case DetailsFamily::kPassword: return "passwordItemDetails";
    case DetailsFamily::kDocument: return "documentItemDetails";
    case DetailsFamily::kSSHKey: return "sshKeyDetails";
    default: return "genericItemDetails";
  }
}

}  // namespace

Status LoginField::ReadJSON(json::Reader& reader) { return StoredObject::Read(reader, *this); }
void LoginField::WriteJSON(json::Writer& writer) const { Raw.Write(writer, *this); }

Status PasswordHistoryEntry::ReadJSON(json::Reader& reader) { return StoredObject::Read(reader, *this); }
void PasswordHistoryEntry::WriteJSON(json::Writer& writer) const { Raw.Write(writer, *this); }

DetailsFamily FamilyOf(std::string_view categoryCode) {
  if (categoryCode == category::kLogin) return DetailsFamily::kLogin;
  if (categoryCode == category::kPassword) return DetailsFamily::kPassword;
  if (categoryCode == category::kDocument) return DetailsFamily::kDocument;
  if (categoryCode == category::kSSHKey) return DetailsFamily::kSSHKey;
  return DetailsFamily::kGeneric;
}

ItemDetails ItemDetails::Make(DetailsFamily family, std::vector<VaultItemSection> sections) {
  ItemDetails details{.Family = family, .Sections = std::move(sections)};
  addMissingLoginFields(details);
  return details;
}

std::vector<ItemField> ItemDetails::GetFields() const {
  std::vector<ItemField> fields;
  for (size_t index = 0; index < LoginFields.size(); ++index) fields.push_back(toItemField(LoginFields[index], index));
  if (Family == DetailsFamily::kPassword) {
    fields.push_back(
        BuiltInField(Store::kPassword, kPassword, Password, FieldType::kConcealed, FieldDesignation::kPassword));
  }
  fields.push_back(BuiltInField(Store::kNotes, "notesPlain", NotesPlain, FieldType::kString, FieldDesignation::kNotes));
  for (size_t position = 0; position < Sections.size(); ++position) {
    const VaultItemSection& section = Sections[position];
    for (size_t index = 0; index < section.Fields.size(); ++index) {
      ItemField& field = fields.emplace_back(section.Fields[index].ToItemField());
      field.Section = {.Name = section.Name, .Title = section.Title};
      field.Place = {.In = Store::kSection, .Section = position, .Index = index};
    }
  }
  if (Family == DetailsFamily::kSSHKey) return withSSHKeysFirst(std::move(fields));
  return fields;
}

std::string ItemDetails::PrimaryUsername() const {
  if (Family == DetailsFamily::kLogin) return loginValue(LoginFields, kUsername);
  const VaultItemField* field =
      Family == DetailsFamily::kPassword ? findField(Sections, isUsername) : usernameBesidePassword(Sections);
  return field != nullptr ? field->ToItemField().GetValueAsString() : "";
}

std::string ItemDetails::PrimaryPassword() const {
  if (Family == DetailsFamily::kLogin) return loginValue(LoginFields, kPassword);
  if (Family == DetailsFamily::kPassword) return Password;
  const VaultItemField* field = findField(Sections, isPassword);
  return field != nullptr ? field->V.String() : "";
}

std::string ItemDetails::PrimaryTOTP() const {
  const VaultItemField* field = findField(Sections, [](const VaultItemField& candidate) { return candidate.IsTOTP(); });
  return field != nullptr ? field->V.String() : "";
}

void ItemDetails::SetPrimaryPassword(std::string password) {
  if (Family == DetailsFamily::kPassword) {
    Password = std::move(password);
  } else if (LoginField* field = findLoginField(LoginFields, kPassword)) {
    field->Value = std::move(password);
  }
}

void ItemDetails::AddPasswordHistory(std::string password) {
  if (!password.empty()) PasswordHistory.push_back({.Value = std::move(password), .Time = time::Time::Now().Unix()});
}

void ItemDetails::TrimForSharing() {
  PasswordHistory.clear();
  Document.reset();
  for (VaultItemSection& section : Sections) {
    std::erase_if(section.Fields, [](const VaultItemField& field) {
      return field.GetType() == FieldType::kReference || field.GetType() == FieldType::kFile;
    });
    section.Raw = {};
  }
  // A stored key in another letter case is not overwritten, and would carry what was just removed.
  Raw.Erase("passwordHistory");
  Raw.Erase("sections");
  if (Family == DetailsFamily::kDocument) Raw.Erase("documentAttributes");
}

Status ItemDetails::ReadJSON(json::Reader& reader) {
  QX_TRY(StoredObject::Read(reader, *this, ItemDetails{.Family = Family}));
  addMissingLoginFields(*this);
  return {};
}

void ItemDetails::WriteJSON(json::Writer& writer) const { Raw.Write(writer, *this); }

Result<std::optional<ItemDetails>> UnmarshalItemDetails(std::string_view categoryCode, std::string document) {
  if (const Status valid = json::Validate(document); !valid) {
    return errors::WrapValidationError(valid.error(), "error decoding JSON (item data doesn't appear to be JSON)");
  }
  if (json::Reader(document).SkipNull()) return std::nullopt;
  ItemDetails details = QX_TRY(StoredObject::Parse(std::move(document), ItemDetails{.Family = FamilyOf(categoryCode)}));
  addMissingLoginFields(details);
  return details;
}

Result<ItemDetails> MergeDocumentItemDetails(DocumentAttributes attributes, const ItemDetails& existing) {
  if (existing.Family != DetailsFamily::kDocument) {
    return Fail("MergeDocumentDetails requires old details to be from a document type, but it was {}",
                typeName(existing.Family));
  }
  ItemDetails merged = existing;
  merged.Document = std::move(attributes);
  // The history was of the old file. The keys that qx does not know stay: another client wrote them, and they would be
  // lost with no one asking.
  merged.PasswordHistory.clear();
  merged.Raw.Erase("passwordHistory");
  return merged;
}

}  // namespace qx::decryptedvaultitem
