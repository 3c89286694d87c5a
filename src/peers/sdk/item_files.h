/*
 * Declares the calls that attach, read, delete and replace an item's files, with the records for
 * new content. Callers deal in raw bytes throughout: content is encoded on its way out and Read
 * decodes it on the way back.
 */
#pragma once

#include <string>
#include <string_view>

#include "peers/sdk/client.h"
#include "peers/sdk/item.h"

namespace qx::sdk {

struct FileCreateParams {
  std::string Name;
  std::string Content;
  std::string SectionID;
  std::string FieldID;

  static void Describe(auto& self, auto& field) {
    field("name", self.Name);
    // Content holds raw bytes, and kBase64 encodes them for JSON, which cannot carry arbitrary
    // bytes in a string. Encoding them beforehand would do it twice.
    field("content", self.Content, json::kBase64);
    field("sectionId", self.SectionID);
    field("fieldId", self.FieldID);
  }
};

// Needs no section or field ID, since an item has a single Document slot.
struct DocumentCreateParams {
  std::string Name;
  std::string Content;

  static void Describe(auto& self, auto& field) {
    field("name", self.Name);
    field("content", self.Content, json::kBase64);
  }
};

class ItemsFilesAPI : public Operations {
 public:
  using Operations::Operations;

  Result<Item> Attach(const Item& item, const FileCreateParams& fileParams) const;
  Result<std::string> Read(std::string_view vaultID, std::string_view itemID, const FileAttributes& attr) const;
  Result<Item> Delete(const Item& item, std::string_view sectionID, std::string_view fieldID) const;
  Result<Item> ReplaceDocument(const Item& item, const DocumentCreateParams& docParams) const;
};

}  // namespace qx::sdk
