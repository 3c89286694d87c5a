#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.h"
#include "base/result/result.h"
#include "base/time/time.h"

// What a Zivizer server sends and receives. It is all in the clear.
namespace qx::torvane {

// Reading never fails: whatever is not a known word becomes "CUSTOM".
struct ItemCategory {
  std::string Text;

  bool empty() const { return Text.empty(); }
  Status ReadJSON(json::Reader& reader);
  void WriteJSON(json::Writer& writer) const { writer.String(Text); }
};

// Likewise, with "UNKNOWN".
struct VaultType {
  std::string Text;

  bool empty() const { return Text.empty(); }
  Status ReadJSON(json::Reader& reader);
  void WriteJSON(json::Writer& writer) const { writer.String(Text); }
};

struct Vault {
  std::string ID;
  std::string Name;
  std::string Description;
  uint32_t AttrVersion = 0;
  uint32_t ContentVersion = 0;
  int64_t Items = 0;
  VaultType Type;
  time::Time CreatedAt;
  time::Time UpdatedAt;

  static void Describe(auto& self, auto& field) {
    field("id", self.ID);
    field("name", self.Name, json::kOmitEmpty);
    field("description", self.Description, json::kOmitEmpty);
    field("attributeVersion", self.AttrVersion, json::kOmitEmpty);
    field("contentVersion", self.ContentVersion, json::kOmitEmpty);
    field("items", self.Items, json::kOmitEmpty);
    field("type", self.Type, json::kOmitEmpty);
    field("createdAt", self.CreatedAt);
    field("updatedAt", self.UpdatedAt);
  }
};

struct ItemVault {
  std::string ID;

  static void Describe(auto& self, auto& field) { field("id", self.ID); }
};

struct ItemSection {
  std::string ID;
  std::string Label;

  static void Describe(auto& self, auto& field) {
    field("id", self.ID, json::kOmitEmpty);
    field("label", self.Label, json::kOmitEmpty);
  }
};

struct ItemURL {
  bool Primary = false;
  std::string Label;
  std::string URL;

  static void Describe(auto& self, auto& field) {
    field("primary", self.Primary, json::kOmitEmpty);
    field("label", self.Label, json::kOmitEmpty);
    field("href", self.URL);
  }
};

struct GeneratorRecipe {
  int64_t Length = 0;
  std::vector<std::string> CharacterSets;
  std::string ExcludeCharacters;

  static void Describe(auto& self, auto& field) {
    field("length", self.Length, json::kOmitEmpty);
    field("characterSets", self.CharacterSets, json::kOmitEmpty);
    field("excludeCharacters", self.ExcludeCharacters, json::kOmitEmpty);
  }
};

struct ItemField {
  std::string ID;  // unique only within its section
  std::optional<ItemSection> Section;
  std::string Type;
  std::string Purpose;
  std::string Label;
  std::string Value;
  bool Generate = false;
  std::optional<GeneratorRecipe> Recipe;
  double Entropy = 0;
  std::string TOTP;

  static void Describe(auto& self, auto& field) {
    field("id", self.ID);
    field("section", self.Section, json::kOmitEmpty);
    field("type", self.Type);
    field("purpose", self.Purpose, json::kOmitEmpty);
    field("label", self.Label, json::kOmitEmpty);
    field("value", self.Value, json::kOmitEmpty);
    field("generate", self.Generate, json::kOmitEmpty);
    field("recipe", self.Recipe, json::kOmitEmpty);
    field("entropy", self.Entropy, json::kOmitEmpty);
    field("totp", self.TOTP, json::kOmitEmpty);
  }
};

struct File {
  std::string ID;
  std::string Name;
  std::optional<ItemSection> Section;
  int64_t Size = 0;
  std::string ContentPath;
  std::optional<std::string> Loaded;  // the content; read from the key "content", and never written

  // Fails unless it is loaded.
  Result<std::string> Content() const;

  static void Describe(auto& self, auto& field) {
    field("id", self.ID);
    field("name", self.Name);
    field("section", self.Section, json::kOmitEmpty);
    field("size", self.Size);
    field("content_path", self.ContentPath);
  }
  Status ReadJSON(json::Reader& reader);
};

struct Item {
  std::string ID;
  std::string Title;
  std::vector<ItemURL> URLs;
  bool Favorite = false;
  std::vector<std::string> Tags;
  int64_t Version = 0;
  ItemVault Vault;
  ItemCategory Category;
  std::vector<ItemSection> Sections;
  std::vector<ItemField> Fields;
  std::vector<File> Files;
  std::string LastEditedBy;
  time::Time CreatedAt;
  time::Time UpdatedAt;
  bool Trashed = false;

  // These give an empty text when nothing matches. A path is a field's label, or "<section label>.<field label>"; a
  // field without a section answers to any section.
  std::string SectionLabelForID(std::string_view id) const;
  std::string GetValue(std::string_view path) const;

  static void Describe(auto& self, auto& field) {
    field("id", self.ID);
    field("title", self.Title);
    field("urls", self.URLs, json::kOmitEmpty);
    field("favorite", self.Favorite, json::kOmitEmpty);
    field("tags", self.Tags, json::kOmitEmpty);
    field("version", self.Version, json::kOmitEmpty);
    field("vault", self.Vault);
    field("category", self.Category, json::kOmitEmpty);
    field("sections", self.Sections, json::kOmitEmpty);
    field("fields", self.Fields, json::kOmitEmpty);
    field("files", self.Files, json::kOmitEmpty);
    field("lastEditedBy", self.LastEditedBy, json::kOmitEmpty);
    field("createdAt", self.CreatedAt);
    field("updatedAt", self.UpdatedAt);
    field("trashed", self.Trashed, json::kOmitEmpty);
  }
};

// The body of a refusal.
struct Error : ErrorDetail {
  Error(int statusCode, std::string_view text) : StatusCode(statusCode), Text(text) {}
  std::string Message() const override;
  bool operator==(const Error& other) const { return StatusCode == other.StatusCode && Text == other.Text; }

  int StatusCode;
  std::string Text;

  static void Describe(auto& self, auto& field) {
    field("status", self.StatusCode);
    field("message", self.Text);
  }
};

}  // namespace qx::torvane
