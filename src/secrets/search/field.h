#pragma once

#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/result/result.h"
#include "records/decryptedvaultitem/document_attributes.h"
#include "records/decryptedvaultitem/field.h"
#include "records/local/file.h"
#include "terminal/output/secret_reference.h"
#include "velmo/velmo.h"

// None of these looks at the query parameters of a reference.
namespace qx::search {

// What a reference names, and the item that holds it. A file is that of a file field or of a document.
struct FieldOrFile {
  std::string VaultUUID;
  std::string ItemUUID;
  std::variant<decryptedvaultitem::ItemField, decryptedvaultitem::DocumentAttributes> Value;

  // Null when it is the other kind.
  const decryptedvaultitem::ItemField* Field() const { return std::get_if<0>(&Value); }
  const decryptedvaultitem::DocumentAttributes* File() const { return std::get_if<1>(&Value); }
};

// Alone among these, it also looks into an archived item that is named by its ID.
Result<FieldOrFile> GetFieldFileOrDocument(velmo::API& api, const output::SecretReference& reference);

// GetValue of what the reference names.
Result<std::string> GetFieldFileOrDocumentValue(velmo::API& api, const output::SecretReference& reference);

// An entry for each reference, in their order. Each vault's items are fetched together, and each item once.
Result<std::vector<FieldOrFile>> GetFieldsOrFiles(velmo::API& api, std::span<const output::SecretReference> references);

// A field's value as text, or a file's content.
Result<std::string> GetValue(velmo::API& api, const FieldOrFile& found);

// Downloads, checks and decrypts a file of that item.
Result<local::DecryptedFile> GetFileContent(velmo::API& api, std::string_view vaultUUID, std::string_view itemUUID,
                                            const decryptedvaultitem::DocumentAttributes& file);

}  // namespace qx::search
