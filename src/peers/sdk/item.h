/*
 * Models a vault item as it travels in JSON, from the whole Item down to its fields, sections,
 * websites and files. Describe gives the plain records their JSON names for both reading and
 * writing. ItemFieldDetails is the exception: it is a tagged value with its own ReadJSON and
 * WriteJSON, and its accessors give the content as a typed optional. Items, sections and files
 * refer to one another by string IDs, and nothing here checks that such an ID exists.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "peers/sdk/tagged.h"

namespace qx::sdk {

struct OTPFieldDetails {
  // Code and ErrorMessage are independent optionals, so the type itself does not promise that
  // exactly one is set. Test both before use.
  std::optional<std::string> Code;
  std::optional<std::string> ErrorMessage;

  static void Describe(auto& self, auto& field) {
    field("code", self.Code, json::kOmitEmpty);
    field("errorMessage", self.ErrorMessage, json::kOmitEmpty);
  }
};

struct SSHKeyAttributes {
  std::string PublicKey;
  std::string Fingerprint;
  std::string KeyType;

  static void Describe(auto& self, auto& field) {
    field("publicKey", self.PublicKey);
    field("fingerprint", self.Fingerprint);
    field("keyType", self.KeyType);
  }
};

struct AddressFieldDetails {
  std::string Street;
  std::string City;
  std::string Country;
  std::string Zip;
  std::string State;

  static void Describe(auto& self, auto& field) {
    field("street", self.Street);
    field("city", self.City);
    field("country", self.Country);
    field("zip", self.Zip);
    field("state", self.State);
  }
};

// A tag is spelled in two places, in its accessor and in the check within ReadJSON, and the two
// must agree. A new kind of details needs both.
struct ItemFieldDetails : Tagged {
  std::optional<OTPFieldDetails> OTP() const { return content<OTPFieldDetails>("Otp"); }
  std::optional<SSHKeyAttributes> SSHKey() const { return content<SSHKeyAttributes>("SshKey"); }
  std::optional<AddressFieldDetails> Address() const { return content<AddressFieldDetails>("Address"); }

  Status ReadJSON(json::Reader& reader);
  // These key names have to match those that ReadJSON passes to read, or written details could not
  // be read back.
  void WriteJSON(json::Writer& writer) const { write(writer, {"type", "content"}); }
};

struct ItemField {
  std::string ID;
  std::string Title;
  // Unset for a field outside any section. When set, it is meant to equal the ID of an ItemSection
  // of the same item.
  std::optional<std::string> SectionID;
  std::string FieldType;
  std::string Value;
  std::optional<ItemFieldDetails> Details;

  static void Describe(auto& self, auto& field) {
    field("id", self.ID);
    field("title", self.Title);
    field("sectionId", self.SectionID, json::kOmitEmpty);
    field("fieldType", self.FieldType);
    field("value", self.Value);
    field("details", self.Details, json::kOmitEmpty);
  }
};

struct ItemSection {
  std::optional<std::string> ID;
  std::optional<std::string> Label;

  static void Describe(auto& self, auto& field) {
    field("id", self.ID, json::kOmitEmpty);
    field("label", self.Label, json::kOmitEmpty);
  }
};

struct Website {
  std::string URL;
  std::string Label;
  std::string AutofillBehavior;

  static void Describe(auto& self, auto& field) {
    field("url", self.URL);
    field("label", self.Label);
    field("autofillBehavior", self.AutofillBehavior);
  }
};

struct FileAttributes {
  std::string Name;
  std::string ID;
  // 32 bits wide, so the largest size it can hold is 4294967295 bytes.
  uint32_t Size = 0;

  static void Describe(auto& self, auto& field) {
    field("name", self.Name);
    field("id", self.ID);
    field("size", self.Size);
  }
};

// Holds what the file calls need: Attributes goes to ItemsFilesAPI::Read, and SectionID with
// FieldID to ItemsFilesAPI::Delete. The content itself is not here and has to be read separately.
struct ItemFile {
  FileAttributes Attributes;
  std::string SectionID;
  std::string FieldID;

  static void Describe(auto& self, auto& field) {
    field("attributes", self.Attributes);
    field("sectionId", self.SectionID);
    field("fieldId", self.FieldID);
  }
};

// Put, Attach, Delete of a file and ReplaceDocument send this record whole, Version included, so
// start from one that was fetched rather than one filled in by hand.
struct Item {
  std::string ID;
  std::string Title;
  std::string Category;
  std::string VaultID;
  std::vector<ItemField> Fields;
  std::vector<ItemSection> Sections;
  std::string Notes;
  std::vector<std::string> Tags;
  std::vector<Website> Websites;
  uint32_t Version = 0;
  std::vector<ItemFile> Files;
  // Kept apart from Files, and unset for an item without a document.
  std::optional<FileAttributes> Document;
  time::Time CreatedAt;
  time::Time UpdatedAt;

  static void Describe(auto& self, auto& field) {
    field("id", self.ID);
    field("title", self.Title);
    field("category", self.Category);
    field("vaultId", self.VaultID);
    field("fields", self.Fields);
    field("sections", self.Sections);
    field("notes", self.Notes);
    field("tags", self.Tags);
    field("websites", self.Websites);
    field("version", self.Version);
    field("files", self.Files);
    field("document", self.Document, json::kOmitEmpty);
    field("createdAt", self.CreatedAt);
    field("updatedAt", self.UpdatedAt);
  }
};

// The shorter form that ItemsAPI::List gives. It has no fields, sections, notes, files, document
// or version, so fetch the Item with Get before changing anything. State is found here and not in
// Item.
struct ItemOverview {
  std::string ID;
  std::string Title;
  std::string Category;
  std::string VaultID;
  std::vector<Website> Websites;
  std::vector<std::string> Tags;
  time::Time CreatedAt;
  time::Time UpdatedAt;
  std::string State;

  static void Describe(auto& self, auto& field) {
    field("id", self.ID);
    field("title", self.Title);
    field("category", self.Category);
    field("vaultId", self.VaultID);
    field("websites", self.Websites);
    field("tags", self.Tags);
    field("createdAt", self.CreatedAt);
    field("updatedAt", self.UpdatedAt);
    field("state", self.State);
  }
};

}  // namespace qx::sdk
