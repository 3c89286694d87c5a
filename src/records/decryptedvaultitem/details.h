#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/decryptedvaultitem/document_attributes.h"
#include "records/decryptedvaultitem/field.h"
#include "records/decryptedvaultitem/section.h"

namespace qx::decryptedvaultitem {

// A field of a Login item that lives outside the sections.
struct LoginField {
  std::string Value;
  std::string Name;         // the label
  std::string Type;         // one letter, carried and never interpreted
  std::string Designation;  // "username" and "password" mark the two that make the login
  StoredObject Raw;

  static void Describe(auto& self, auto& field) {
    field("value", self.Value);
    field("name", self.Name);
    field("type", self.Type);
    field("designation", self.Designation);
  }
  Status ReadJSON(json::Reader& reader);
  void WriteJSON(json::Writer& writer) const;
};

struct PasswordHistoryEntry {
  std::string Value;
  int64_t Time = 0;  // when it was replaced, in Unix seconds
  StoredObject Raw;

  static void Describe(auto& self, auto& field) {
    field("value", self.Value);
    field("time", self.Time);
  }
  Status ReadJSON(json::Reader& reader);
  void WriteJSON(json::Writer& writer) const;
};

// The categories whose details differ from those of all the others.
enum class DetailsFamily { kGeneric, kLogin, kPassword, kDocument, kSSHKey };

DetailsFamily FamilyOf(std::string_view categoryCode);

// The document of an item that holds its secrets.
struct ItemDetails {
  DetailsFamily Family = DetailsFamily::kGeneric;
  std::string NotesPlain;
  std::vector<VaultItemSection> Sections;
  std::vector<PasswordHistoryEntry> PasswordHistory;
  std::vector<LoginField> LoginFields;         // kLogin only
  std::string Password;                        // kPassword only
  std::optional<DocumentAttributes> Document;  // kDocument only
  StoredObject Raw;

  // New details. Those of a login get their empty username and password fields.
  static ItemDetails Make(DetailsFamily family, std::vector<VaultItemSection> sections = {});

  // The fields of the family, then the notes, then those of the sections. An SSH key and the fields derived from it
  // come first.
  std::vector<ItemField> GetFields() const;

  // Empty when there is none.
  std::string PrimaryUsername() const;
  std::string PrimaryPassword() const;
  std::string PrimaryTOTP() const;

  // Only for logins and passwords; records no history.
  void SetPrimaryPassword(std::string password);

  // Ignores an empty password.
  void AddPasswordHistory(std::string password);

  // Removes the history, files and references to other items, and the unknown keys of the sections.
  void TrimForSharing();

  static void Describe(auto& self, auto& field) {
    field("notesPlain", self.NotesPlain);
    field("sections", self.Sections);
    field("passwordHistory", self.PasswordHistory);
    if (self.Family == DetailsFamily::kLogin) field("fields", self.LoginFields);
    if (self.Family == DetailsFamily::kPassword) field("password", self.Password);
    if (self.Family == DetailsFamily::kDocument) field("documentAttributes", self.Document);
  }
  // Reads as the family that is already set.
  Status ReadJSON(json::Reader& reader);
  void WriteJSON(json::Writer& writer) const;
};

// Gives nothing for a document that is JSON null.
Result<std::optional<ItemDetails>> UnmarshalItemDetails(std::string_view categoryCode, std::string document);

// The details of a Document item with another file and no password history; everything else is kept.
Result<ItemDetails> MergeDocumentItemDetails(DocumentAttributes attributes, const ItemDetails& existing);

}  // namespace qx::decryptedvaultitem
