#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.h"
#include "base/time/time.h"
#include "records/model/category.h"

namespace qx::decryptedvaultitem {
struct ItemDetails;
}

namespace qx::model {

// A template's texts in the user's language.
using LocalizedStrings = std::map<std::string, std::string, std::less<>>;

struct FieldInputTraits {
  std::string Keyboard;
  std::string Autocapitalization;
  std::string Autocorrection;

  static void Describe(auto& self, auto& field) {
    field("keyboard", self.Keyboard, json::kOmitEmpty);
    field("autocapitalization", self.Autocapitalization, json::kOmitEmpty);
    field("autocorrection", self.Autocorrection, json::kOmitEmpty);
  }
};

struct FieldAttributes {
  std::string Guarded;
  std::string ClipboardFilter;
  std::string Generate;
  std::string Multiline;

  static void Describe(auto& self, auto& field) {
    field("guarded", self.Guarded, json::kOmitEmpty);
    field("clipboardFilter", self.ClipboardFilter, json::kOmitEmpty);
    field("generate", self.Generate, json::kOmitEmpty);
    field("multiline", self.Multiline, json::kOmitEmpty);
  }
};

struct Field {
  std::string Name;
  std::string Type;
  std::string Title;
  std::string Width;
  std::string IsUsername;
  std::vector<std::string> MenuItems;
  FieldInputTraits InputTraits;
  FieldAttributes Attributes;

  std::string GetTitle(const LocalizedStrings& localized) const;

  static void Describe(auto& self, auto& field) {
    field("name", self.Name);
    field("type", self.Type);
    field("title", self.Title, json::kOmitEmpty);
    field("width", self.Width, json::kOmitEmpty);
    field("isUsername", self.IsUsername, json::kOmitEmpty);
    field("menuitems", self.MenuItems, json::kOmitEmpty);
    field("inputTraits", self.InputTraits);
    field("attributes", self.Attributes);
  }
};

// One section of a template.
struct Content {
  std::string Set;  // the section's name
  std::string Title;
  std::string Disclosed;
  std::vector<Field> Fields;

  std::string GetTitle(const LocalizedStrings& localized) const;

  static void Describe(auto& self, auto& field) {
    field("set", self.Set);
    field("title", self.Title);
    field("disclosed", self.Disclosed);
    field("fields", self.Fields);
  }
};

struct TemplateIcons {
  std::string Source;
  std::string Detail;

  static void Describe(auto& self, auto& field) {
    field("source", self.Source);
    field("detail", self.Detail);
  }
};

struct TemplateAttrs {
  std::string UUID;
  std::string Subtitle;
  std::string Hidden;
  std::string Availability;
  TemplateIcons Icons;
  std::vector<Content> Contents;
  model::LocalizedStrings LocalizedStrings;

  static void Describe(auto& self, auto& field) {
    field("uuid", self.UUID);
    field("subtitle", self.Subtitle);
    field("hidden", self.Hidden);
    field("availability", self.Availability);
    field("icons", self.Icons);
    field("contents", self.Contents);
    field("localizedStrings", self.LocalizedStrings);
  }
};

// What a new item of one category starts with.
struct Template {
  std::string UUID;  // the category's code
  time::Time CreatedAt;
  time::Time UpdatedAt;
  std::string State;
  std::string SingularName;
  std::string PluralName;
  std::string Icon;
  std::string SourceIcon;
  int64_t ActiveItemCount = 0;
  int64_t Version = 0;
  bool RequiresClientSupport = false;
  TemplateAttrs Attrs;

  std::string Name() const;

  // New, empty details with the template's sections and fields.
  decryptedvaultitem::ItemDetails ItemDetails() const;

  static void Describe(auto& self, auto& field) {
    field("uuid", self.UUID);
    field("createdAt", self.CreatedAt);
    field("updatedAt", self.UpdatedAt);
    field("state", self.State);
    field("singularName", self.SingularName);
    field("pluralName", self.PluralName);
    field("icon", self.Icon);
    field("sourceIcon", self.SourceIcon);
    field("activeItemCount", self.ActiveItemCount);
    field("version", self.Version);
    field("requiresClientSupport", self.RequiresClientSupport);
    field("attrs", self.Attrs);
  }
};

struct Templates {
  int64_t Version = 0;
  std::vector<Template> List;

  // These ignore letter case, and give nothing when nothing matches. A name may leave out all blanks of the title.
  const Template* TemplateWithName(std::string_view name) const;
  const Template* TemplateWithID(std::string_view code) const;
  std::optional<decryptedvaultitem::ItemDetails> ItemDetailsFromTemplateName(std::string_view name) const;

  static void Describe(auto& self, auto& field) {
    field("version", self.Version);
    field("templates", self.List);
  }
};

}  // namespace qx::model
