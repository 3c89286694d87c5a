#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.h"
#include "records/decryptedvaultitem/document_attributes.h"

namespace qx::decryptedvaultitem {

enum class FieldType {
  kUnknown,
  kAddress,
  kConcealed,
  kCreditCardNumber,
  kCreditCardType,
  kDate,
  kEmail,
  kGender,
  kMenu,
  kMonthYear,
  kOTP,
  kPhone,
  kReference,
  kString,
  kURL,
  kFile,
  kSSHKey,
};

// "concealed", "monthYear", "OTP" and so on; "string" for an unknown type.
std::string_view ToString(FieldType type);

// The type of a stored field. One-time passwords and card numbers are told by their names, not by their kinds.
FieldType TypeOfField(std::string_view kind, std::string_view name);

// The role that a field plays for its item.
enum class FieldDesignation : uint8_t { kNone, kPassword, kUsername, kNotes };

// "PASSWORD", "USERNAME", "NOTES", or empty.
std::string_view ToString(FieldDesignation designation);

// A section, field or file, as far as a user can name it.
struct NamedEntity {
  std::string Name;   // the identifier
  std::string Title;  // the label
};

// Where in its item a field's value is kept.
struct FieldPlace {
  enum class Store { kNowhere, kTitle, kTags, kURL, kNotes, kPassword, kLoginField, kSection };

  Store In = Store::kNowhere;
  size_t Section = 0;
  size_t Index = 0;
};

// Any field of an item in one shape, whether it is stored in a section, is a login field, or stands for a built-in
// value such as the title or the notes. It is a copy that remembers its place, so it never dangles; changes go through
// the item (local::DecryptedVaultItem::SetValue and its like).
struct ItemField {
  std::string Name;
  std::string Title;
  FieldType Type = FieldType::kUnknown;
  std::string Kind;  // of a section field, as stored
  FieldDesignation Designation = FieldDesignation::kNone;
  std::optional<NamedEntity> Section;  // none for built-in, login and derived fields
  json::Value Value;
  json::Value AdditionalAttributes;  // an object, or null
  bool ReadOnly = false;
  FieldPlace Place;

  // Empty for a value that has no text form, such as a file.
  std::string GetValueAsString() const;

  // The file of a file field; nothing for any other field, or when its value describes no file.
  std::optional<DocumentAttributes> GetFile() const;
};

// A text as it is, a number in plain decimal, "true" or "false"; nothing for any other value.
std::optional<std::string> ScalarText(const json::Value& value);

// A built-in value of an item, shown as a field that has its name for a title.
ItemField BuiltInField(FieldPlace::Store store, std::string_view name, std::string value,
                       FieldType type = FieldType::kString, FieldDesignation designation = FieldDesignation::kNone);

}  // namespace qx::decryptedvaultitem
