#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/time/time.h"
#include "records/decryptedvaultitem/category.h"
#include "records/decryptedvaultitem/details.h"
#include "records/decryptedvaultitem/overview.h"
#include "records/local/item_edit.h"

namespace qx::local {

struct Listed;

// An item in clear. It is a plain value: a copy is independent of its original.
struct DecryptedVaultItem {
  using ItemField = decryptedvaultitem::ItemField;

  std::string UUID;
  std::string TemplateUUID;  // the category code
  uint32_t FaveIndex = 0;
  std::string Scope;
  std::string Trashed;  // "N" active, "Y" archived, "D" deleted
  time::Time CreatedAt;
  time::Time UpdatedAt;
  std::string ChangerUUID;
  uint32_t ItemVersion = 0;
  std::string VaultUUID;
  // Absent in listings. Reading then treats the details as empty; editing and encrypting fail.
  std::optional<decryptedvaultitem::ItemDetails> Details;
  decryptedvaultitem::VaultItemOverview Overview;
  std::string VaultName;  // for display, never stored

  // These two ignore an empty text.
  void SetTitle(std::string title);
  Status SetURL(std::string address);

  void SetTags(std::span<const std::string> tags) { Overview.SetTags(tags); }
  void AppendTags(std::span<const std::string> tags);

  std::span<const decryptedvaultitem::VaultItemSection> GetSections() const;
  Status SetSections(std::vector<decryptedvaultitem::VaultItemSection> sections);

  // The built-in fields of the overview that no field of the details hides, then the fields of the details.
  std::vector<ItemField> Fields() const;

  // The one field that matches, or nothing. Several are a TooManyFilesOrFieldsFoundError.
  Result<std::optional<ItemField>> Select(const FieldReference& reference) const;

  template <std::derived_from<FieldReference> Reference>
  Result<std::vector<std::optional<ItemField>>> Select(const std::vector<Reference>& references) const {
    std::vector<std::optional<ItemField>> selected;
    for (const Reference& reference : references) selected.push_back(QX_TRY(Select(reference)));
    return selected;
  }

  // A change of the primary password goes into the history and renews the strength marks.
  Status Update(const FieldModification& modification);

  // In order. After a failure the earlier modifications stay applied.
  template <std::derived_from<FieldModification> Modification>
  Status Update(const std::vector<Modification>& modifications) {
    for (const Modification& modification : modifications) QX_TRY(Update(modification));
    return {};
  }

  template <std::derived_from<URLModification> Modification>
  Status UpdateUrl(const std::vector<Modification>& modifications) {
    for (const Modification& modification : modifications) QX_TRY(modification.Apply(Overview));
    return {};
  }

  // The means of a FieldModification. They take a field of Fields, which stays good while the item grows, moves or is
  // copied, and fail once it no longer stands at its place. Only section fields take values other than text, or have a
  // type to set; the name of a login field is its label, and that of a built-in field is fixed.
  Status SetValue(const ItemField& field, json::Value value);
  Status SetType(const ItemField& field, decryptedvaultitem::FieldType type);
  Status SetName(const ItemField& field, std::string name);
  // Removes a section field, and its section when that is then empty.
  Status RemoveField(const ItemField& field);

  // The file of a Document item, then those of the file fields.
  Result<std::vector<decryptedvaultitem::DocumentAttributes>> Files() const;

  // Derives the overview's subtitle from the fields. Encrypting does this.
  void UpdateSubtitle();

  // Whether the item answers to what a user typed: its ID, its title or the domain of one of its URLs, the last two
  // also behind the subtitle and "@".
  bool Match(std::string_view query) const;

  // What Match and a choice among matches look at, and no more.
  Listed Keys() const;

  // For writing only. A record of identifiers and times alone has no overview.
  static void Describe(auto& self, auto& field) {
    field("uuid", self.UUID);
    field("templateUuid", self.TemplateUUID, json::kOmitEmpty);
    field("faveIndex", self.FaveIndex, json::kOmitEmpty);
    field("scope", self.Scope, json::kOmitEmpty);
    field("trashed", self.Trashed, json::kOmitEmpty);
    field("createdAt", self.CreatedAt);
    field("updatedAt", self.UpdatedAt);
    field("changerUuid", self.ChangerUUID, json::kOmitEmpty);
    field("itemVersion", self.ItemVersion, json::kOmitEmpty);
    field("vaultUuid", self.VaultUUID);
    field("details", self.Details, json::kOmitEmpty);
    if (self.Details || !self.Overview.Raw.empty() || !self.Overview.Title.empty()) field("overview", self.Overview);
  }
  void WriteJSON(json::Writer& writer) const;
};

// What a lookup keeps of each item of a listing: enough to match it and to choose among matches, which a large vault
// can afford for every item.
struct Listed {
  std::string UUID;
  std::string Title;
  std::string Ainfo;
  std::vector<std::string> URLs;  // the addresses, as stored
  std::string Trashed;

  // DecryptedVaultItem::Match.
  bool Match(std::string_view query) const;
};

// An item with a new ID and no title.
Result<DecryptedVaultItem> NewDecryptedVaultItem(std::string_view vaultID, std::string_view categoryCode,
                                                 decryptedvaultitem::ItemDetails details);

// The copy that an item share carries: a new ID, no icon, and details trimmed for sharing.
Result<DecryptedVaultItem> NewDecryptedShareItem(std::string_view vaultID, std::string_view categoryCode,
                                                 decryptedvaultitem::ItemDetails details,
                                                 decryptedvaultitem::VaultItemOverview overview);

}  // namespace qx::local
