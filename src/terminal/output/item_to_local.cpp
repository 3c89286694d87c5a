#include <algorithm>

#include "base/text/unicode.h"
#include "core/errors/errors.h"
#include "core/uuid/uuid.h"
#include "records/decryptedvaultitem/address.h"
#include "terminal/output/item_conversion.h"

namespace qx::output {
namespace {

using decryptedvaultitem::DetailsFamily;
using decryptedvaultitem::FieldDesignation;
using decryptedvaultitem::FieldType;
using decryptedvaultitem::ItemDetails;
using decryptedvaultitem::VaultItemOverview;
using decryptedvaultitem::VaultItemSection;
using local::DecryptedVaultItem;
using StoredField = decryptedvaultitem::ItemField;
using StoredFields = std::vector<StoredField>;

// Sets the username or password, so that the item looks after history and strength.
class DesignatedAssignment final : public local::FieldModification {
 public:
  DesignatedAssignment(FieldDesignation designation, std::string_view value, double entropy)
      : designation_(designation), value_(value), entropy_(entropy) {}

  Status Apply(DecryptedVaultItem& item) const override {
    for (const StoredField& field : item.Fields()) {
      if (field.Designation == designation_) return item.SetValue(field, value_);
    }
    const std::string name = Quote(text::ToLower(ToString(designation_)));
    return errors::WrapValidationError(Fail("You can only use one {} field.", name),
                                       fmt::format("too many {} fields in Apply()", name));
  }

  double GetPasswordEntropy() const override { return entropy_; }

 private:
  FieldDesignation designation_;
  std::string_view value_;
  double entropy_;
};

FieldType localFieldType(std::string_view outputType) {
  using enum FieldType;
  const std::string name = text::ToLower(outputType);
  if (name == "otp") return kConcealed;
  if (name == "url") return kURL;
  if (name == "month_year") return kMonthYear;
  if (name == "credit_card_type") return kCreditCardType;
  for (const FieldType type : {kConcealed, kDate, kMenu, kEmail, kPhone, kGender, kAddress, kReference, kFile}) {
    if (name == ToString(type)) return type;
  }
  return kString;
}

Result<std::string> newID() { return QX_TRY(uuid::New()).Short(); }

// A stored field is a one-time password or a card number only by virtue of its ID.
Status giveFieldID(ItemField& field) {
  if (field.Type == "CREDIT_CARD_NUMBER") {
    if (!field.ID.starts_with("ccnum")) field.ID = field.ID.empty() ? "ccnum" : "ccnum_" + field.ID;
    return {};
  }
  if (field.ID.empty()) field.ID = QX_TRY(newID());
  if (field.Type == "OTP" && !field.ID.starts_with("TOTP")) field.ID = "TOTP_" + field.ID;
  return {};
}

Status generateUUIDs(Item& item) {
  item.ID = QX_TRY(newID());
  for (ItemSection& section : item.Sections) {
    if (section.ID.empty()) section.ID = "Section_" + QX_TRY(newID());
  }
  for (ItemField& field : item.Fields) QX_TRY(giveFieldID(field));
  return {};
}

std::string_view sectionID(const ItemField& field) { return field.Section ? field.Section->ID : std::string_view(); }

// The stored field with that ID, by preference in the same section.
const StoredField* findStored(const StoredFields& stored, const ItemField& field) {
  const StoredField* found = nullptr;
  for (const StoredField& candidate : stored) {
    if (field.ID.empty() || !candidate.Section || candidate.Name != field.ID) continue;
    if (found == nullptr || candidate.Section->Name == sectionID(field)) found = &candidate;
  }
  return found;
}

Result<json::Value> localValue(const ItemField& field, FieldType type, const StoredField* stored) {
  if (type == FieldType::kAddress) {
    // An address cannot be rebuilt from its one line of text.
    if (stored != nullptr && stored->Type == type && stored->Value.IfObject() &&
        stored->GetValueAsString() == field.Value) {
      return stored->Value;
    }
    if (field.Value.empty()) return json::ToValue(decryptedvaultitem::AddressFieldValue());
  }
  if (field.Value.empty())
    return type == FieldType::kDate || type == FieldType::kMonthYear ? json::Value(0) : json::Value("");
  const std::string sanitized = QX_TRY(ValidateAndSanitizeFieldValue(field.Value, type));
  return TypedFieldValue(sanitized, type);
}

// Falls back on the first section.
VaultItemSection& sectionByID(std::vector<VaultItemSection>& sections, std::string_view id) {
  const auto found = std::find_if(sections.begin(), sections.end(),
                                  [&](const VaultItemSection& section) { return section.Name == id; });
  return found != sections.end() ? *found : sections.front();
}

void copyFileFields(const StoredFields& stored, std::vector<VaultItemSection>& sections) {
  for (const StoredField& field : stored) {
    if (field.Type != FieldType::kFile) continue;
    sectionByID(sections, field.Section->Name)
        .Fields.push_back({.K = "file", .N = field.Name, .V = field.Value, .T = field.Title});
  }
}

Result<std::vector<VaultItemSection>> localSections(Item& item, const StoredFields& stored) {
  std::vector<VaultItemSection> sections(1);
  for (const ItemSection& section : item.Sections) sections.push_back({.Title = section.Label, .Name = section.ID});
  for (ItemField& field : item.Fields) {
    const FieldType type = localFieldType(field.Type);
    if (!field.Purpose.empty() || type == FieldType::kFile) continue;
    const StoredField* previous = findStored(stored, field);
    json::Value value = QX_TRY(localValue(field, type, previous));
    if (previous == nullptr && !giveFieldID(field)) return Fail("failed to generate new field ID");
    sectionByID(sections, sectionID(field))
        .Fields.push_back({.K = std::string(ToString(type)), .N = field.ID, .V = std::move(value), .T = field.Label});
  }
  copyFileFields(stored, sections);
  return sections;
}

VaultItemOverview localOverview(const Item& item, const DecryptedVaultItem* existing) {
  VaultItemOverview overview = existing != nullptr ? existing->Overview : VaultItemOverview();
  overview.Title = item.Title;
  overview.URL.clear();
  overview.URLs.clear();
  for (const ItemURL& url : item.URLs) {
    overview.URLs.push_back({.L = url.Label, .U = url.URL});
    if (url.Primary) overview.URL = url.URL;
  }
  overview.SetTags(item.Tags);
  return overview;
}

DetailsFamily familyOf(const Item& item) {
  const DetailsFamily family = decryptedvaultitem::FamilyOf(CategoryToTemplateUUID(item.Category.Text));
  return family == DetailsFamily::kSSHKey ? DetailsFamily::kGeneric : family;
}

Result<ItemDetails> localDetails(Item& item, const DecryptedVaultItem* existing) {
  const ItemDetails none;
  const ItemDetails& stored = existing != nullptr && existing->Details ? *existing->Details : none;
  ItemDetails details = ItemDetails::Make(familyOf(item), QX_TRY(localSections(item, stored.GetFields())));
  details.SetPrimaryPassword(stored.PrimaryPassword());
  details.PasswordHistory = stored.PasswordHistory;
  if (details.Family == DetailsFamily::kDocument) {
    if (existing == nullptr) return Fail("Document item should have document attributes");
    if (!stored.Document) return Fail("invalid existing document item. Document item should have document attributes");
    details.Document = stored.Document;
  }
  for (const ItemField& field : item.Fields) {
    if (field.Purpose == "NOTES") details.NotesPlain = field.Value;
  }
  return details;
}

Result<DecryptedVaultItem> convert(Item& item, const DecryptedVaultItem* existing) {
  const std::string_view code = CategoryToTemplateUUID(item.Category.Text);
  ItemDetails details = QX_TRY(localDetails(item, existing));
  DecryptedVaultItem converted{
      .UUID = item.ID,
      .TemplateUUID = code.empty() ? item.CategoryID : std::string(code),
      .FaveIndex = item.Favorite ? 1u : 0u,
      .Trashed = std::string(ItemStateToTrashed(item.State)),
      .CreatedAt = item.CreatedAt,
      .UpdatedAt = item.UpdatedAt,
      .ItemVersion = static_cast<uint32_t>(item.Version),
      .VaultUUID = item.Vault.ID,
      .Details = std::move(details),
      .Overview = localOverview(item, existing),
  };
  for (const ItemField& field : item.Fields) {
    if (field.Purpose == "PASSWORD") {
      QX_TRY(converted.Update(DesignatedAssignment(FieldDesignation::kPassword, field.Value, field.Entropy)));
    } else if (field.Purpose == "USERNAME") {
      QX_TRY(converted.Update(DesignatedAssignment(FieldDesignation::kUsername, field.Value, 0)));
    }
  }
  return converted;
}

}  // namespace

Result<DecryptedVaultItem> FullLocalFromItem(Item& item) {
  QX_TRY(generateUUIDs(item));
  item.CreatedAt = item.UpdatedAt = time::Time::Now();
  return LocalFromItem(item, nullptr);
}

Result<DecryptedVaultItem> LocalFromItem(Item& item, const DecryptedVaultItem* existing) {
  Result<DecryptedVaultItem> converted = convert(item, existing);
  if (!converted) return errors::WrapError(converted.error(), errors::ErrorType::kLogic, "Unable to parse Item");
  return converted;
}

}  // namespace qx::output
