#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "records/decryptedvaultitem/document_attributes.h"
#include "terminal/output/item_section.h"

namespace qx::output {

// A file of an item.
struct File {
  using Loader = std::function<Result<std::string>(const decryptedvaultitem::DocumentAttributes&)>;

  std::string ID;
  std::string Name;
  uint32_t Size = 0;
  std::string ContentPath;
  std::optional<ItemSection> Section;
  std::string Content;
  decryptedvaultitem::DocumentAttributes Attributes;  // holds the file's keys; never written

  Status LoadContent(const Loader& load);
  std::string HumanReadableForItem() const;

  static void Describe(auto& self, auto& field) {
    field("id", self.ID);
    field("name", self.Name);
    field("size", self.Size);
    field("content_path", self.ContentPath);
    field("section", self.Section, json::kOmitEmpty);
    field("content", self.Content, json::kOmitEmpty | json::kBase64);
  }
};

File FileFromDocumentAttribute(decryptedvaultitem::DocumentAttributes attributes, std::string_view vaultID,
                               std::string_view itemID, std::optional<ItemSection> section = {});
File FileFromItemField(const decryptedvaultitem::ItemField& field, std::string_view vaultID, std::string_view itemID);

}  // namespace qx::output
