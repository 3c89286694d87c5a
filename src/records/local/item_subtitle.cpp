
/*
 * Derives the subtitle that is kept in the overview. The category code picks the rule: passwords
 * show their creation time, a few categories have a function of their own, and others look up one
 * field by name in kSubtitleFields. A field that is missing counts as empty text.
 */
#include "base/list/list.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "records/decryptedvaultitem/ssh_key.h"
#include "records/local/item.h"

namespace qx::local {
namespace {

using decryptedvaultitem::FieldDesignation;
using decryptedvaultitem::FieldType;
using decryptedvaultitem::ItemField;
using Fields = std::vector<ItemField>;

constexpr size_t kMaxNoteBytes = 80;

// The categories whose subtitle is simply the value of one field.
constexpr struct {
  char Category[4];
  // The size includes the closing null: product_version has 15 characters and just fits, and a
  // longer name would not compile.
  char Field[16];
} kSubtitleFields[] = {
    {"100", "product_version"}, {"101", "bankName"},     {"102", "hostname"},
    {"103", "number"},          {"104", "name"},         {"105", "member_name"},
    {"106", "number"},          {"107", "company_name"}, {"108", "name"},
    {"109", "network_name"},    {"110", "username"},     {"111", "pop_username"},
};

const ItemField* find(const Fields& fields, auto ItemField::*member, const auto& wanted) {
  return list::Find(fields, wanted, member);
}

std::string valueOf(const ItemField* field) { return field != nullptr ? field->GetValueAsString() : ""; }

std::string loginSubtitle(const Fields& fields) {
  const std::string username = valueOf(find(fields, &ItemField::Designation, FieldDesignation::kUsername));
  return username.empty() ? "—" : username;
}

std::string cardSubtitle(const Fields& fields) {
  const std::u32string number =
      text::ToRunes(text::ReplaceAll(valueOf(find(fields, &ItemField::Type, FieldType::kCreditCardNumber)), " ", ""));
  // With fewer than four characters the subtraction in the next line would wrap around. The number
  // 1234 5678 9012 3456 becomes 1234 **** 3456.
  if (number.size() < 4) return "";
  return text::FromRunes(number.substr(0, 4) + U" **** " + number.substr(number.size() - 4));
}

std::string noteSubtitle(const Fields& fields) {
  const std::string notes = valueOf(find(fields, &ItemField::Designation, FieldDesignation::kNotes));
  return std::string(text::TruncateBytes(text::Cut(notes, "\n").Before, kMaxNoteBytes));
}

std::string identitySubtitle(const Fields& fields) {
  std::string name = valueOf(find(fields, &ItemField::Name, "firstname"));
  if (const ItemField* last = find(fields, &ItemField::Name, "lastname")) {
    // The space goes in only after a first name: Ann and Lee give "Ann Lee", and Lee alone stays
    // "Lee".
    name += (name.empty() ? "" : " ") + last->GetValueAsString();
  }
  return name;
}

std::string sshKeySubtitle(const Fields& fields) {
  const ItemField* key = find(fields, &ItemField::Name, decryptedvaultitem::kPrivateKeyField);
  const auto attributes = key != nullptr ? SSHKeyAttributesOf(*key) : std::nullopt;
  return attributes ? attributes->Fingerprint : "";
}

std::string subtitle(const DecryptedVaultItem& item) {
  const std::string& code = item.TemplateUUID;
  // Passwords are settled before the fields are gathered, as they need none.
  if (code == category::kPassword) return item.CreatedAt.Format("%a %b %e %H:%M:%S %Z %Y");

  const Fields fields = item.Fields();
  if (code == category::kLogin) return loginSubtitle(fields);
  if (code == category::kCreditCard) return cardSubtitle(fields);
  if (code == category::kSecureNote) return noteSubtitle(fields);
  if (code == category::kIdentity) return identitySubtitle(fields);
  if (code == category::kSSHKey) return sshKeySubtitle(fields);
  for (const auto& rule : kSubtitleFields) {
    // The first matching category decides, even when its field is missing and the subtitle comes
    // out empty.
    if (code == rule.Category) return valueOf(find(fields, &ItemField::Name, rule.Field));
  }
  return "";
}

}  // namespace

void DecryptedVaultItem::UpdateSubtitle() {
  // Without details most rules would find no field and blank the subtitle, so the one read with
  // the overview is kept.
  if (Details) Overview.Ainfo = subtitle(*this);
}

}  // namespace qx::local
