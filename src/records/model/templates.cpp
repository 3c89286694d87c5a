#include "records/model/templates.h"

#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "records/decryptedvaultitem/address.h"
#include "records/decryptedvaultitem/details.h"

namespace qx::model {
namespace {

using decryptedvaultitem::DetailsFamily;

std::string localize(const LocalizedStrings& localized, std::string_view key, const std::string& fallback) {
  const auto found = localized.find(key);
  return found != localized.end() && !found->second.empty() ? found->second : fallback;
}

json::Value emptyValue(std::string_view kind) {
  if (kind == "address") return json::ToValue(decryptedvaultitem::AddressFieldValue{});
  if (kind == "date" || kind == "monthYear") return nullptr;
  return "";
}

decryptedvaultitem::VaultItemSection emptySection(const Content& content, const LocalizedStrings& localized) {
  decryptedvaultitem::VaultItemSection section{.Title = content.GetTitle(localized), .Name = content.Set};
  for (const Field& field : content.Fields) {
    section.Fields.push_back(
        {.K = field.Type, .N = field.Name, .V = emptyValue(field.Type), .T = field.GetTitle(localized)});
  }
  return section;
}

}  // namespace

std::string Field::GetTitle(const LocalizedStrings& localized) const { return localize(localized, Name, Title); }

std::string Content::GetTitle(const LocalizedStrings& localized) const {
  return localize(localized, "set." + Set, Title);
}

std::string Template::Name() const { return localize(Attrs.LocalizedStrings, "__title__", SingularName); }

decryptedvaultitem::ItemDetails Template::ItemDetails() const {
  std::vector<decryptedvaultitem::VaultItemSection> sections;
  for (const Content& content : Attrs.Contents) sections.push_back(emptySection(content, Attrs.LocalizedStrings));

  // A new document has no file yet, and a new SSH key no key.
  DetailsFamily family = decryptedvaultitem::FamilyOf(UUID);
  if (family != DetailsFamily::kLogin && family != DetailsFamily::kPassword) family = DetailsFamily::kGeneric;
  return decryptedvaultitem::ItemDetails::Make(family, std::move(sections));
}

const Template* Templates::TemplateWithName(std::string_view name) const {
  for (const Template& candidate : List) {
    const std::string title = candidate.Name();
    if (text::EqualFold(name, title) || text::EqualFold(name, text::ReplaceAll(title, " ", ""))) return &candidate;
  }
  return nullptr;
}

const Template* Templates::TemplateWithID(std::string_view code) const {
  for (const Template& candidate : List) {
    if (text::EqualFold(code, candidate.UUID)) return &candidate;
  }
  return nullptr;
}

std::optional<decryptedvaultitem::ItemDetails> Templates::ItemDetailsFromTemplateName(std::string_view name) const {
  const Template* found = TemplateWithName(name);
  if (found == nullptr) return std::nullopt;
  return found->ItemDetails();
}

}  // namespace qx::model
