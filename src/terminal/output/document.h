#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/json/record.h"
#include "terminal/output/human.h"
#include "terminal/output/item.h"

namespace qx::local {
struct DecryptedVaultItem;
}

namespace qx::output {

struct PartialDocument {
  std::string ID;
  std::string Title;
  bool Favorite = false;
  std::vector<std::string> Tags;
  uint32_t Version = 0;
  ItemState State;
  ItemVault Vault;
  std::string Size;
  std::string LastEditedBy;
  time::Time CreatedAt;
  time::Time UpdatedAt;
  std::string AdditionalInformation;

  Human HumanReadable(TimeFormatter formatTime) const;
  static void Describe(auto& self, auto& field) {
    field("id", self.ID);
    field("title", self.Title);
    field("favorite", self.Favorite, json::kOmitEmpty);
    field("tags", self.Tags, json::kOmitEmpty);
    field("version", self.Version, json::kOmitEmpty);
    field("state", self.State, json::kOmitEmpty);
    field("vault", self.Vault);
    field("overview.ainfo", self.Size, json::kOmitEmpty);
    field("last_edited_by", self.LastEditedBy, json::kOmitEmpty);
    field("created_at", self.CreatedAt);
    field("updated_at", self.UpdatedAt);
    field("additional_information", self.AdditionalInformation, json::kOmitEmpty);
  }
};

PartialDocument PartialDocumentFromLocal(const local::DecryptedVaultItem& document);

}  // namespace qx::output
