/*
 * Converts a user's template into a stored item, merging it with the existing item if there is
 * one. LocalFromItem runs convert, which builds the details, then the overview, and sets username
 * and password last, through Update. Within the details, login fields are taken out first; the
 * remaining fields without a purpose go to SectionBuilder, which reuses stored sections and fields
 * wherever the template still matches them. The template is changed on the way: new fields get
 * IDs, and FullLocalFromItem first gives it an ID and times.
 */
#include <algorithm>

#include "base/list/list.h"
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
using decryptedvaultitem::LoginField;
using decryptedvaultitem::VaultItemField;
using decryptedvaultitem::VaultItemOverview;
using decryptedvaultitem::VaultItemSection;
using decryptedvaultitem::VaultItemURL;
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
      // The first field with the designation takes the value; when there is none, nothing is added
      // and the call fails.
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
  // The ID prefix from giveFieldID marks a one-time password, so its type is merely concealed. In
  // the same way CREDIT_CARD_NUMBER falls through to kString.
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
    // An empty ID becomes "ccnum", "card" becomes "ccnum_card", and "ccnum2" stays. Because
    // prefixed IDs stay as they are, a second call changes nothing.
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

Result<json::Value> localValue(const ItemField& field, FieldType type) {
  if (!field.Value.empty()) return TypedFieldValue(QX_TRY(ValidateAndSanitizeFieldValue(field.Value, type)), type);
  // An empty value skips validation and gets its type's blank: an empty address, 0 for a date or
  // month, else an empty text.
  if (type == FieldType::kAddress) return json::ToValue(decryptedvaultitem::AddressFieldValue());
  return type == FieldType::kDate || type == FieldType::kMonthYear ? json::Value(0) : json::Value("");
}

// Builds a template's sections out of the stored ones, so that whatever a template does not show survives.
class SectionBuilder {
 public:
  SectionBuilder(const std::vector<ItemSection>& listed, const ItemDetails& stored)
      : stored_(stored), unclaimed_(stored.GetFields()) {
    // claim and keepFileFields read Section without a check, so fields outside a section must go
    // first.
    std::erase_if(unclaimed_, [](const StoredField& field) { return !field.Section; });
    // Sections without name and title are hidden from the template, so they are taken over
    // unasked, ahead of the listed ones. If there are none, a blank slot is made, so the first
    // slot can serve as the fallback in fieldsOf.
    for (size_t position = 0; position < stored.Sections.size(); ++position) {
      if (stored.Sections[position].Name.empty() && stored.Sections[position].Title.empty()) addStored(position);
    }
    if (slots_.empty()) slots_.emplace_back();
    for (const ItemSection& section : listed) addListed(section);
  }

  Status Add(ItemField& field) {
    const std::optional<StoredField> previous = claim(field);
    // Starting from a copy of the stored form keeps the keys that a template does not show.
    VaultItemField built = previous ? storedForm(*previous) : VaultItemField();
    // Text cannot bring back an address, the time of a date or a kind that we do not know.
    if (!previous || !isUnchanged(field, *previous)) {
      const FieldType type = localFieldType(field.Type);
      built.K = ToString(type);
      built.V = QX_TRY(localValue(field, type));
    }
    if (!previous && !giveFieldID(field)) return Fail("failed to generate new field ID");
    built.N = field.ID;
    built.T = field.Label;
    fieldsOf(sectionID(field), previous).push_back(std::move(built));
    return {};
  }

  // A new item always starts with the section for fields that name none; an existing one gains it only if needed.
  std::vector<VaultItemSection> Finish(bool isNew) {
    // Files go back first: one of them may land in the first slot, which must then not be removed
    // as empty.
    keepFileFields();
    if (!isNew && !slots_.front().Stored && slots_.front().Section.Fields.empty()) slots_.erase(slots_.begin());
    restoreOrder();
    std::vector<VaultItemSection> sections;
    for (Slot& slot : slots_) sections.push_back(std::move(slot.Section));
    return sections;
  }

 private:
  struct Slot {
    VaultItemSection Section;
    std::optional<size_t> Stored;  // its position in the stored item
  };

  static bool isUnchanged(const ItemField& field, const StoredField& previous) {
    // Compared in the form that the user saw, so an address or a date counts as changed only when
    // its text or type does.
    const ItemField shown = ItemFieldFromCoreField(previous);
    return text::EqualFold(field.Type, shown.Type) && field.Value == shown.Value;
  }

  const VaultItemField& storedForm(const StoredField& field) const {
    return stored_.Sections[field.Place.Section].Fields[field.Place.Index];
  }

  VaultItemSection& addStored(size_t position) {
    VaultItemSection& section = slots_.emplace_back(Slot{stored_.Sections[position], position}).Section;
    // The copy keeps the section's other data, while its fields return one by one through Add;
    // those that the template dropped stay out.
    section.Fields.clear();
    return section;
  }

  void addListed(const ItemSection& listed) {
    for (size_t position = 0; position < stored_.Sections.size(); ++position) {
      const VaultItemSection& section = stored_.Sections[position];
      // A section without an ID must also match by title, as several may lack one. Each stored
      // section is used once, so two with the same ID go to two listed ones in turn.
      if (section.Name != listed.ID || (listed.ID.empty() && section.Title != listed.Label)) continue;
      if (list::Contains(slots_, std::optional(position), &Slot::Stored)) continue;
      addStored(position).Title = listed.Label;
      return;
    }
    slots_.push_back({{.Title = listed.Label, .Name = listed.ID}});
  }

  // The stored field with that ID. One in the same section is preferred, and is given out only once.
  std::optional<StoredField> claim(const ItemField& field) {
    std::optional<StoredField> elsewhere;
    for (auto candidate = unclaimed_.begin(); candidate != unclaimed_.end(); ++candidate) {
      if (candidate->Type == FieldType::kFile || candidate->Name != field.ID) continue;
      if (field.ID.empty() && candidate->Title != field.Label) continue;
      if (candidate->Section->Name == sectionID(field)) {
        StoredField found = std::move(*candidate);
        unclaimed_.erase(candidate);
        return found;
      }
      // Only a copy, left unclaimed: if the template has the ID in sections B and A and the stored
      // field is in A, the field in A still finds it.
      if (!elsewhere) elsewhere = *candidate;
    }
    return elsewhere;
  }

  // Of the section with that ID, by preference the one that held the field, or else of the first section.
  std::vector<VaultItemField>& fieldsOf(std::string_view id, const std::optional<StoredField>& previous) {
    Slot* found = nullptr;
    for (Slot& slot : slots_) {
      if (slot.Section.Name != id) continue;
      // IDs may repeat: the first match stands unless a later one held the field before. A section
      // that is not from the stored item has no position and cannot match that way.
      if (found == nullptr || (previous && slot.Stored == previous->Place.Section)) found = &slot;
    }
    return (found != nullptr ? *found : slots_.front()).Section.Fields;
  }

  void keepFileFields() {
    for (const StoredField& field : unclaimed_) {
      if (field.Type != FieldType::kFile) continue;
      std::vector<VaultItemField>& fields = fieldsOf(field.Section->Name, field);
      // The old index is capped when fields before it are gone. If a, file, b loses a, the list is
      // just b and the file goes to min(1, 1), after b.
      fields.insert(fields.begin() + std::min(field.Place.Index, fields.size()), storedForm(field));
    }
  }

  // Sections are shown sorted by label, so only another order says that the user wants them moved.
  void restoreOrder() {
    std::vector<std::string_view> labels;
    for (const Slot& slot : slots_) {
      // The old titles are compared, so that renaming a section does not pass for a move.
      if (slot.Stored) labels.push_back(stored_.Sections[*slot.Stored].Title);
    }
    if (!std::ranges::is_sorted(labels)) return;
    std::ranges::stable_sort(slots_, {}, [](const Slot& slot) {
      // Stored sections return to their old places, a blank one made here goes first and new ones
      // go last in template order. With stored order B, A the template shows A, B; these labels
      // are sorted, so B (rank 1) precedes A (rank 2) again.
      return slot.Stored ? *slot.Stored + 1 : slot.Section.Name.empty() && slot.Section.Title.empty() ? 0 : SIZE_MAX;
    });
  }

  const ItemDetails& stored_;
  StoredFields unclaimed_;
  std::vector<Slot> slots_;
};

bool showsSameURLs(const Item& item, const DecryptedVaultItem& existing) {
  std::vector<ItemURL> shown = PartialItemFromLocal(existing).URLs;
  // Has to give the order of ItemFromLocal, or untouched URLs would look changed.
  std::ranges::stable_sort(shown, {}, &ItemURL::URL);
  return json::Encode(shown) == json::Encode(item.URLs);
}

void setURLs(VaultItemOverview& overview, const std::vector<ItemURL>& urls) {
  const std::vector<VaultItemURL> stored = std::exchange(overview.URLs, {});
  overview.URL.clear();
  for (const ItemURL& url : urls) {
    const auto previous = std::ranges::find(stored, url.URL, &VaultItemURL::U);
    // A URL found in the old list keeps its whole stored entry apart from the label; others start
    // bare.
    overview.URLs.push_back(previous != stored.end() ? *previous : VaultItemURL{.U = url.URL});
    overview.URLs.back().L = url.Label;
    // Without a primary URL it stays empty, and of several the last one wins.
    if (url.Primary) overview.URL = url.URL;
  }
}

// Tags and URLs are shown sorted; while they are unchanged, they keep their stored order.
VaultItemOverview localOverview(const Item& item, const DecryptedVaultItem* existing) {
  VaultItemOverview overview = existing != nullptr ? existing->Overview : VaultItemOverview();
  overview.Title = item.Title;
  if (existing == nullptr || !showsSameURLs(item, *existing)) setURLs(overview, item.URLs);
  if (existing == nullptr || !std::ranges::is_permutation(overview.GetTags(), item.Tags)) overview.SetTags(item.Tags);
  return overview;
}

// Updates the login fields that a browser saved beside username and password, which a template shows by label alone,
// and removes those that it no longer has. Gives the template's other fields.
std::vector<ItemField*> takeLoginFields(Item& item, std::vector<LoginField>& stored) {
  std::vector<ItemField*> rest;
  // Pointers into item.Fields, which must not grow or shrink while they are in use.
  for (ItemField& field : item.Fields) rest.push_back(&field);

  std::vector<LoginField> kept;
  for (LoginField& login : stored) {
    if (login.Designation == "username") {
      // Emptied here and set again by convert, so a template without a USERNAME field clears it.
      // The password is left alone, so without a PASSWORD field the stored one remains.
      login.Value.clear();
    } else if (login.Designation != "password") {
      const auto shown = std::ranges::find_if(rest, [&](const ItemField* field) {
        return field->Purpose.empty() && !field->Section && field->Type == "STRING" && field->Label == login.Name;
      });
      if (shown == rest.end()) continue;
      login.Value = (*shown)->Value;
      // Taken out so that the field is not stored a second time in a section.
      rest.erase(shown);
    }
    kept.push_back(std::move(login));
  }
  stored = std::move(kept);
  return rest;
}

DetailsFamily familyOf(const Item& item) {
  const DetailsFamily family = decryptedvaultitem::FamilyOf(CategoryToTemplateUUID(item.Category.Text));
  return family == DetailsFamily::kSSHKey ? DetailsFamily::kGeneric : family;
}

Result<ItemDetails> localDetails(Item& item, const DecryptedVaultItem* existing) {
  const DetailsFamily family = familyOf(item);
  const ItemDetails stored = existing != nullptr && existing->Details ? *existing->Details : ItemDetails::Make(family);
  if (family == DetailsFamily::kDocument) {
    if (existing == nullptr) return Fail("Document item should have document attributes");
    if (!stored.Document) return Fail("invalid existing document item. Document item should have document attributes");
  }

  ItemDetails details = stored;
  // Cleared first, so a template without a NOTES field removes the notes.
  details.NotesPlain.clear();
  SectionBuilder sections(item.Sections, stored);
  for (ItemField* field : takeLoginFields(item, details.LoginFields)) {
    if (field->Purpose == "NOTES") details.NotesPlain = field->Value;
    // File fields are not taken from the template; Finish puts the stored ones back.
    if (field->Purpose.empty() && localFieldType(field->Type) != FieldType::kFile) QX_TRY(sections.Add(*field));
  }
  details.Sections = sections.Finish(/*isNew=*/existing == nullptr);
  return details;
}

Result<DecryptedVaultItem> convert(Item& item, const DecryptedVaultItem* existing) {
  const std::string_view code = CategoryToTemplateUUID(item.Category.Text);
  ItemDetails details = QX_TRY(localDetails(item, existing));
  // A category without a template code is stored by its CategoryID. A favorite keeps its stored
  // index, so 7 stays 7, while one whose index was 0 gets 1; an item that is no favorite gets 0.
  DecryptedVaultItem converted{
      .UUID = item.ID,
      .TemplateUUID = code.empty() ? item.CategoryID : std::string(code),
      .FaveIndex = item.Favorite ? std::max(existing != nullptr ? existing->FaveIndex : 0u, 1u) : 0u,
      .Scope = existing != nullptr ? existing->Scope : "",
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
  // ID and times must be set before the conversion, which copies them into the stored item.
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
