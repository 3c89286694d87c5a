#include "records/decryptedvaultitem/field.h"

#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "records/decryptedvaultitem/address.h"

namespace qx::decryptedvaultitem {
namespace {

// By FieldType.
constexpr char kTypeNames[][10] = {"string",    "address", "concealed", "ccnum",     "cctype", "date",
                                   "email",     "gender",  "menu",      "monthYear", "OTP",    "phone",
                                   "reference", "string",  "URL",       "file",      "sshKey"};

}  // namespace

std::string_view ToString(FieldType type) {
  const auto index = static_cast<size_t>(type);
  return kTypeNames[index < std::size(kTypeNames) ? index : 0];
}

FieldType TypeOfField(std::string_view kind, std::string_view name) {
  using enum FieldType;
  if (kind == "concealed") return text::ToLower(name).starts_with("totp") ? kOTP : kConcealed;
  if (kind == "string") return text::ToLower(name).starts_with("ccnum") ? kCreditCardNumber : kString;
  for (const FieldType type : {kAddress, kCreditCardType, kDate, kEmail, kFile, kGender, kMenu, kMonthYear, kPhone,
                               kReference, kSSHKey, kURL}) {
    if (kind == ToString(type)) return type;
  }
  return kUnknown;
}

std::string_view ToString(FieldDesignation designation) {
  switch (designation) {
    case FieldDesignation::kPassword: return "PASSWORD";
    case FieldDesignation::kUsername: return "USERNAME";
    case FieldDesignation::kNotes: return "NOTES";
    default: return "";
  }
}

std::optional<std::string> ScalarText(const json::Value& value) {
  if (const std::string* text = value.IfString()) return *text;
  if (const bool* flag = value.IfBool()) return *flag ? "true" : "false";
  if (const json::Number* number = value.IfNumber()) {
    const std::optional<int64_t> whole = number->AsInt();
    return whole ? std::to_string(*whole) : text::FormatFloat(number->AsDouble());
  }
  return std::nullopt;
}

std::string ItemField::GetValueAsString() const {
  if (Value.IsNull()) return "";
  if (std::optional<std::string> text = ScalarText(Value)) return std::move(*text);
  if (Type == FieldType::kAddress && Value.IfObject() != nullptr) return AddressMapToString(Value);
  log::Debug(fmt::format("field value not returned: no string formatting for a {} value in a {} field",
                         json::KindName(Value.GetKind()), Quote(Kind)));
  return "";
}

std::optional<DocumentAttributes> ItemField::GetFile() const {
  if (Type != FieldType::kFile) return std::nullopt;
  Result<DocumentAttributes> file = json::FromValue<DocumentAttributes>(Value);
  if (!file) return std::nullopt;
  return *std::move(file);
}

ItemField BuiltInField(FieldPlace::Store store, std::string_view name, std::string value, FieldType type,
                       FieldDesignation designation) {
  return {
      .Name = std::string(name),
      .Title = std::string(name),
      .Type = type,
      .Designation = designation,
      .Value = std::move(value),
      .Place = {.In = store},
  };
}

}  // namespace qx::decryptedvaultitem
