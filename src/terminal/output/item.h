#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/json/record.h"
#include "base/time/time.h"
#include "records/local/item_edit.h"
#include "terminal/output/file.h"
#include "terminal/output/human.h"
#include "terminal/output/item_category.h"
#include "terminal/output/item_field.h"
#include "terminal/output/item_section.h"

// The form in which items are shown, and in which users hand them back as JSON templates.
namespace qx::output {

struct ItemVault {
  std::string ID;
  std::string Name;

  Human HumanReadable(TimeFormatter) const { return Human::Labelled({{"ID", ID}}); }
  static void Describe(auto& self, auto& field) {
    field("id", self.ID);
    field("name", self.Name);
  }
};

struct ItemURL {
  std::string Label;
  bool Primary = false;
  std::string URL;

  // Its line in the human form of its item; empty when the address is blank.
  std::string HumanReadableKeyValue() const;

  Human HumanReadable(TimeFormatter) const { return URL; }
  static void Describe(auto& self, auto& field) {
    field("label", self.Label, json::kOmitEmpty);
    field("primary", self.Primary, json::kOmitEmpty);
    field("href", self.URL);
  }
};

// An item as lists show it.
struct PartialItem {
  std::string ID;
  std::string Title;
  bool Favorite = false;
  std::vector<std::string> Tags;
  int64_t Version = 0;
  ItemState State;
  ItemVault Vault;
  ItemCategory Category;
  std::string CategoryID;  // of a custom category
  std::string LastEditedBy;
  std::string LastEditedByName;  // for the human form; never written
  time::Time CreatedAt;
  time::Time UpdatedAt;
  std::string AdditionalInformation;
  std::vector<ItemURL> URLs;

  Human HumanReadable(TimeFormatter formatTime) const;
  static void Describe(auto& self, auto& field) {
    field("id", self.ID);
    field("title", self.Title);
    field("favorite", self.Favorite, json::kOmitEmpty);
    field("tags", self.Tags, json::kOmitEmpty);
    field("version", self.Version, json::kOmitEmpty);
    field("state", self.State, json::kOmitEmpty);
    field("vault", self.Vault);
    field("category", self.Category, json::kOmitEmpty);
    field("category_id", self.CategoryID, json::kOmitEmpty);
    field("last_edited_by", self.LastEditedBy, json::kOmitEmpty);
    field("created_at", self.CreatedAt);
    field("updated_at", self.UpdatedAt);
    field("additional_information", self.AdditionalInformation, json::kOmitEmpty);
    field("urls", self.URLs, json::kOmitEmpty);
  }
};

struct Item : PartialItem {
  std::vector<ItemSection> Sections;
  std::vector<ItemField> Fields;
  std::vector<File> Files;

  // Replaces each concealed value that is not blank by the hint on how to reveal it.
  void HideConcealedFields();

  // Each reference must match exactly one field, or URL.
  Result<ItemField> Select(const local::FieldReference& reference) const;
  Result<ItemURL> SelectURL(const local::URLReference& reference) const;

  template <std::derived_from<local::FieldReference> Reference>
  Result<std::vector<ItemField>> Select(const std::vector<Reference>& references) const {
    std::vector<ItemField> selected;
    selected.reserve(references.size());
    for (const Reference& reference : references) selected.push_back(QX_TRY(Select(reference)));
    return selected;
  }

  template <std::derived_from<local::URLReference> Reference>
  Result<std::vector<ItemURL>> SelectURLs(const std::vector<Reference>& references) const {
    std::vector<ItemURL> selected;
    selected.reserve(references.size());
    for (const Reference& reference : references) selected.push_back(QX_TRY(SelectURL(reference)));
    return selected;
  }

  Human HumanReadable(TimeFormatter formatTime) const;
  static void Describe(auto& self, auto& field) {
    PartialItem::Describe(self, field);
    field("sections", self.Sections, json::kOmitEmpty);
    field("fields", self.Fields, json::kOmitEmpty);
    field("files", self.Files, json::kOmitEmpty);
  }
};

// An item to be filled in: written without ID, vault and times, and with a value in every field, however empty.
struct ItemTemplate : Item {
  void WriteJSON(json::Writer& writer) const;
};

inline ItemTemplate ItemTemplateFromItem(Item item) { return {std::move(item)}; }

}  // namespace qx::output
