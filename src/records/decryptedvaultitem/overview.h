#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/decryptedvaultitem/field.h"
#include "records/decryptedvaultitem/file_key.h"
#include "records/decryptedvaultitem/stored_object.h"

namespace qx::decryptedvaultitem {

struct VaultItemURL {
  std::string L;  // the label
  std::string U;  // the address
  StoredObject Raw;

  static void Describe(auto& self, auto& field) {
    field("l", self.L);
    field("u", self.U);
  }
  Status ReadJSON(json::Reader& reader);
  void WriteJSON(json::Writer& writer) const;
};

// The encrypted file of an item's icon.
struct VaultItemIconsDetails {
  std::string FileID;
  std::string Nonce;
  std::optional<FileKey> EncryptionKey;
  std::optional<FileKey> SigningKey;
  StoredObject Raw;

  static void Describe(auto& self, auto& field) {
    field("fileId", self.FileID);
    field("nonce", self.Nonce);
    field("encryptionKey", self.EncryptionKey);
    field("signingKey", self.SigningKey, json::kOmitEmpty);
  }
  Status ReadJSON(json::Reader& reader);
  void WriteJSON(json::Writer& writer) const;
};

struct VaultItemIcons {
  std::optional<VaultItemIconsDetails> Detail;
  StoredObject Raw;

  static void Describe(auto& self, auto& field) { field("detail", self.Detail, json::kOmitEmpty); }
  Status ReadJSON(json::Reader& reader);
  void WriteJSON(json::Writer& writer) const;
};

// The document of an item that lists and searches show.
struct VaultItemOverview {
  std::string Title;
  std::shared_ptr<VaultItemIcons> Icons;  // rare, large and never changed, so copies share it
  std::string Ainfo;                      // the subtitle
  std::string URL;                        // the primary one
  std::vector<VaultItemURL> URLs;
  std::optional<std::vector<std::string>> Tags;  // prefer GetTags and SetTags
  std::string Scope;
  std::string VelmoUserUUID;
  std::optional<double> PS;  // password strength, 0 to 100
  bool PGRNG = false;        // whether the password was generated
  double PBE = 0;            // its bits of entropy, if so
  StoredObject Raw;

  // "title", "tags" and, for logins and passwords, "url".
  std::vector<ItemField> GetFields(std::string_view categoryCode) const;

  // Also replaces the entry of the previous primary URL, label and all, or else adds one.
  void SetURL(std::string address);

  std::span<const std::string> GetTags() const;
  // Trims each tag and drops the blank ones.
  void SetTags(std::span<const std::string> tags);

  // From the stored object too.
  void RemoveIcons();

  static void Describe(auto& self, auto& field) {
    field("title", self.Title);
    field("icons", self.Icons, json::kOmitEmpty);
    field("ainfo", self.Ainfo);
    field("url", self.URL, json::kOmitEmpty);
    field("URLs", self.URLs, json::kOmitEmpty);
    field("tags", self.Tags, json::kOmitEmpty);
    field("scope", self.Scope, json::kOmitEmpty);
    field("velmoUserUUID", self.VelmoUserUUID, json::kOmitEmpty);
    field("ps", self.PS, json::kOmitEmpty);
    field("pgrng", self.PGRNG);
    field("pbe", self.PBE);
  }
  Status ReadJSON(json::Reader& reader);
  void WriteJSON(json::Writer& writer) const;
};

// What json::Decode gives, at half the work.
Result<VaultItemOverview> UnmarshalOverview(std::string document);

}  // namespace qx::decryptedvaultitem
