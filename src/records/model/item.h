#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/record.h"
#include "base/result/result.h"
#include "base/time/time.h"
#include "records/model/codes.h"
#include "security/crypto/message.h"
#include "security/crypto/symmetric_key.h"

namespace qx::model {

struct FileReference {
  std::string FileID;
  std::string Signature;

  static void Describe(auto& self, auto& field) {
    field("fileId", self.FileID);
    field("signature", self.Signature);
  }
};

// Ties a file to one version of an item. Fails without the file's signing key.
Result<FileReference> FileReferenceForFile(std::string_view fileID, const crypto::SymmetricKey* signingKey,
                                           std::string_view itemUUID, uint32_t itemVersion);

// An item as the service stores it.
struct VaultItem {
  std::string UUID;
  std::string TemplateUUID;  // its category
  uint32_t FaveIndex = 0;
  std::string Scope;
  std::string Trashed;  // an item_state
  time::Time CreatedAt;
  time::Time UpdatedAt;
  std::string ChangerUUID;
  uint32_t ItemVersion = 0;
  std::string EncryptedBy;  // the vault key
  std::vector<FileReference> FileReferences;
  std::optional<crypto::JweB> EncOverview;
  std::optional<crypto::JweB> EncDetails;

  static void Describe(auto& self, auto& field) {
    field("uuid", self.UUID);
    field("templateUuid", self.TemplateUUID);
    field("faveIndex", self.FaveIndex, json::kOmitEmpty);
    field("scope", self.Scope, json::kOmitEmpty);
    field("trashed", self.Trashed, json::kOmitEmpty);
    field("createdAt", self.CreatedAt);
    field("updatedAt", self.UpdatedAt);
    field("changerUuid", self.ChangerUUID, json::kOmitEmpty);
    field("itemVersion", self.ItemVersion);
    field("encryptedBy", self.EncryptedBy);
    field("fileReferences", self.FileReferences, json::kOmitEmpty);
    field("encOverview", self.EncOverview);
    field("encDetails", self.EncDetails, json::kOmitEmpty);
  }
};

struct VaultItemResponse {
  uint32_t ContentVersion = 0;
  VaultItem Item;

  static void Describe(auto& self, auto& field) {
    field("contentVersion", self.ContentVersion);
    field("item", self.Item);
  }
};

struct VaultItemsResponse {
  uint32_t ContentVersion = 0;
  std::vector<VaultItem> Items;
  std::vector<std::string> DeletedItemUUIDs;
  bool BatchComplete = false;

  static void Describe(auto& self, auto& field) {
    field("contentVersion", self.ContentVersion);
    field("items", self.Items, json::kOmitEmpty);
    field("deletedItemUuids", self.DeletedItemUUIDs, json::kOmitEmpty);
    field("batchComplete", self.BatchComplete);
  }
};

// A listing read one item at a time, for one too large to hold whole as records: the JSON text of each item goes to
// Take as soon as it is found, unchecked, to be read by the caller, and lives as long as the text being read. An error
// from Take ends the reading.
struct VaultItemsStream {
  struct Items {
    std::function<Status(std::string_view)> Take;
    bool Seen = false;

    Status ReadJSON(json::Reader& reader) {
      // A whole read keeps only the last of two spellings of the member; this one would keep both.
      if (std::exchange(Seen, true)) return Fail("the listing holds its items twice");
      if (reader.SkipNull()) return {};
      QX_TRY(reader.BeginArray());
      while (QX_TRY(reader.NextElement())) QX_TRY(Take(QX_TRY(reader.SkimRaw())));
      return {};
    }
    // What was read went to Take, and none of it is kept to write.
    void WriteJSON(json::Writer& writer) const {
      writer.BeginArray();
      writer.EndArray();
    }
  };

  uint32_t ContentVersion = 0;
  Items Listed;
  // Read only so that the stream refuses what a whole read refuses.
  std::vector<std::string> DeletedItemUUIDs;
  bool BatchComplete = false;

  static void Describe(auto& self, auto& field) {
    field("contentVersion", self.ContentVersion);
    field("items", self.Listed);
    field("deletedItemUuids", self.DeletedItemUUIDs, json::kOmitEmpty);
    field("batchComplete", self.BatchComplete);
  }
};

struct BatchVaultItemResponse {
  uint32_t ContentVersion = 0;
  std::vector<std::optional<VaultItem>> Items;  // the service may leave holes

  static void Describe(auto& self, auto& field) {
    field("contentVersion", self.ContentVersion);
    field("items", self.Items);
  }
};

struct UpdateVaultItemsResponse {
  uint32_t ContentVersion = 0;
  std::map<std::string, uint32_t> UpdatedItems;  // their new versions
  std::map<std::string, int64_t> FailedItems;    // their response codes

  std::vector<std::string> UpdatedUUIDs() const;
  std::vector<std::string> FailedUUIDs() const;

  static void Describe(auto& self, auto& field) {
    field("contentVersion", self.ContentVersion);
    field("updatedItems", self.UpdatedItems, json::kOmitEmpty);
    field("failedItems", self.FailedItems, json::kOmitEmpty);
  }
};

struct PostFileResponse {
  std::string FileID;
  std::optional<jwk::SymmetricKey> SigningKey;

  static void Describe(auto& self, auto& field) {
    field("fileId", self.FileID);
    field("signingKey", self.SigningKey);
  }
};

struct ItemUsage {
  std::string VaultUUID;
  std::string ItemUUID;
  time::Time UsedAt;
  uint32_t UsedVersion = 0;
  std::string Action;

  static void Describe(auto& self, auto& field) {
    field("vaultUuid", self.VaultUUID);
    field("itemUuid", self.ItemUUID);
    field("usedAt", self.UsedAt);
    field("usedVersion", self.UsedVersion);
    field("action", self.Action);
  }
};

}  // namespace qx::model
