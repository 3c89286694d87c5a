/*
 * Builds the requests for the items in a vault, for sharing them and for their files. Reads and
 * writes of items pass the same IDs to the route and to Asks, so that the reply can be held
 * against what was requested. Sharing, usage reports and files ask for Nothing and give the
 * reason. File content travels as raw bytes, the other bodies as JSON.
 */
#include "velmo/endpoint/items.h"

#include "records/model/item.h"
#include "records/model/item_share.h"
#include "velmo/endpoint/route.h"

namespace qx::endpoint {
namespace {

struct BatchVaultRequest {
  std::vector<std::string> ItemUUIDs;

  static void Describe(auto& self, auto& field) { field("itemUuids", self.ItemUUIDs); }
};

}  // namespace

Endpoint VaultItem(std::string_view vaultUUID, std::string_view itemUUID) {
  // The path takes vault then item, but Object takes item then vault. All of them are string
  // views, so the compiler would not notice a swap.
  return Route(kGet, "/api/v1/vault/{}/item/{}", {vaultUUID, itemUUID})
      .Asks(request::Asked::Object(itemUUID, vaultUUID));
}

Endpoint VaultItemOverviews(std::string_view vaultUUID) {
  return Route(kGet, "/api/v1/vault/{}/items/overviews", {vaultUUID}).Asks(request::Asked::Listing(vaultUUID));
}

// The version is a path segment: version 7 gives /api/v2/vault/, the vault's ID, then /7/items.
Endpoint VaultContentUpdates(std::string_view vaultUUID, uint32_t contentVersion) {
  return Route(kGet, "/api/v2/vault/{}/{}/items", {vaultUUID, contentVersion}).Asks(request::Asked::Listing(vaultUUID));
}

// The list goes both into the body and into Asks; the two must stay the same, or the reply would
// be held against items that were not requested.
Endpoint GetBatchFromVault(std::string_view vaultUUID, const std::vector<std::string>& itemUUIDs) {
  return Route(kPost, "/api/v3/vault/{}/items/batch", {vaultUUID})
      .JSON(BatchVaultRequest{itemUUIDs})
      .Asks(request::Asked::Items(vaultUUID, itemUUIDs));
}

Endpoint UpdateVaultItems(std::string_view vaultUUID, uint32_t contentVersion,
                          const std::vector<model::VaultItem>& items) {
  // Collects the ID of each item sent, in order and with duplicates kept; an empty list of items
  // gives an empty list here.
  std::vector<std::string> written;
  for (const model::VaultItem& item : items) written.push_back(item.UUID);
  return Route(kPatch, "/api/v3/vault/{}/{}/items", {vaultUUID, contentVersion})
      .JSON(items)
      .Asks(request::Asked::Write(vaultUUID, contentVersion, std::move(written)));
}

Endpoint ShareItemPreflight(std::string_view vaultUUID, std::string_view itemUUID) {
  return Route(kGet, "/api/v3/itemshare/preflight/{}/{}", {vaultUUID, itemUUID})
      .Asks(request::Asked::Nothing(unchecked::kPreflight));
}

Endpoint ShareItem(const model::ItemShareRequest& request) {
  return Route(kPost, "/api/v3/itemshare")
      .JSON(request)
      .Asks(request::Asked::Nothing("the share's address alone, in no form that names the share"));
}

Endpoint UpdateVaultItemUsage(const std::vector<model::ItemUsage>& reports) {
  return Route(kPost, "/api/v3/user/itemusage").JSON(reports).Asks(request::Asked::Nothing(unchecked::kNotRead));
}

// Names the file alone, whereas FileDownloadV2 also puts the vault and the item in the path, ahead
// of the file.
Endpoint FileDownloadV1(std::string_view fileID) {
  return Route(kGet, "/api/v1/file/{}", {fileID})
      .Asks(request::Asked::Nothing("the file's bytes, which only the key that the item holds for it opens"));
}

Endpoint FileDownloadV2(std::string_view vaultUUID, std::string_view itemUUID, std::string_view fileID) {
  return Route(kGet, "/api/v2/file/{}/{}/{}", {vaultUUID, itemUUID, fileID})
      .Asks(request::Asked::Nothing("the file's bytes, which only the key that the item holds for it opens"));
}

// Takes the content by value and moves it into the body, so a caller that passes an rvalue avoids
// a copy of a large file.
Endpoint FileUpload(std::string content) {
  return Route(kPost, "/api/v3/file")
      .Bytes(std::move(content))
      .Asks(request::Asked::Nothing("the ID that the service gives the file"));
}

}  // namespace qx::endpoint
