/*
 * Declares the main set of calls on items: create, get, list, put, archive and delete, one at a
 * time or in batches. ItemsAPI also leads to the calls for files and shares, which run on the same
 * client. Batch results pair an Item, or an empty-handed JSON object for deletions, with a typed
 * reason for failure. ItemListFilter and the two failure types are tagged values, with ReadJSON
 * and WriteJSON in place of Describe.
 */
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "peers/sdk/item_files.h"
#include "peers/sdk/item_shares.h"

namespace qx::sdk {

// What a caller may say of a new item. It has no ID, version or timestamps, which appear in the
// Item that Create returns. Category, VaultID and Title are always written, and the optionals are
// left out when unset.
struct ItemCreateParams {
  std::string Category;
  std::string VaultID;
  std::string Title;
  std::optional<std::vector<ItemField>> Fields;
  std::optional<std::vector<ItemSection>> Sections;
  std::optional<std::string> Notes;
  std::optional<std::vector<std::string>> Tags;
  std::optional<std::vector<Website>> Websites;
  // These carry the content along, where Item::Files holds just attributes and IDs. A fetched
  // item's files can therefore not be copied across as they are.
  std::optional<std::vector<FileCreateParams>> Files;
  std::optional<DocumentCreateParams> Document;

  static void Describe(auto& self, auto& field) {
    field("category", self.Category);
    field("vaultId", self.VaultID);
    field("title", self.Title);
    field("fields", self.Fields, json::kOmitEmpty);
    field("sections", self.Sections, json::kOmitEmpty);
    field("notes", self.Notes, json::kOmitEmpty);
    field("tags", self.Tags, json::kOmitEmpty);
    field("websites", self.Websites, json::kOmitEmpty);
    field("files", self.Files, json::kOmitEmpty);
    field("document", self.Document, json::kOmitEmpty);
  }
};

// Both flags start as false, so a caller sets the states wanted: Active alone for active items, or
// both for active and archived ones.
struct ItemListFilterByStateInner {
  bool Active = false;
  bool Archived = false;

  static void Describe(auto& self, auto& field) {
    field("active", self.Active);
    field("archived", self.Archived);
  }
};

struct ItemListFilter : Tagged {
  std::optional<ItemListFilterByStateInner> ByState() const { return content<ItemListFilterByStateInner>("ByState"); }

  Status ReadJSON(json::Reader& reader);
  void WriteJSON(json::Writer& writer) const { write(writer, {"type", "content"}); }
};

// Says why one entry of a batch failed. Just two of its tags have an accessor for their text, so a
// reason can be valid while both optionals are empty, as with "itemNotFound".
struct ItemUpdateFailureReason : Tagged {
  std::optional<std::string> ItemValidationError() const { return content<std::string>("itemValidationError"); }
  std::optional<std::string> Internal() const { return content<std::string>("internal"); }

  Status ReadJSON(json::Reader& reader);
  // The text lies under "message", the key that ReadJSON names too. ItemListFilter uses "content"
  // instead, so the two are not interchangeable.
  void WriteJSON(json::Writer& writer) const { write(writer, {"type", "message"}); }
};

// Separate from ItemUpdateFailureReason because a lookup knows fewer reasons: "itemNotFound",
// which stands alone, and "internal", which has a text.
struct ItemsGetAllError : Tagged {
  std::optional<std::string> Internal() const { return content<std::string>("internal"); }

  Status ReadJSON(json::Reader& reader);
  void WriteJSON(json::Writer& writer) const { write(writer, {"type", "message"}); }
};

using ItemUpdates = std::vector<Response<Item, ItemUpdateFailureReason>>;
using ItemLookups = std::vector<Response<Item, ItemsGetAllError>>;
using ItemsDeleteAllResponse = Batch<std::map<std::string, Response<json::Object, ItemUpdateFailureReason>>>;

class ItemsAPI : public Operations {
 public:
  using Operations::Operations;

  // Makes a new object for each call from this one's client_, so there is no state to keep between
  // calls.
  ItemsFilesAPI Files() const { return ItemsFilesAPI(client_); }
  ItemsSharesAPI Shares() const { return ItemsSharesAPI(client_); }

  Result<Item> Create(const ItemCreateParams& params) const;
  Result<ItemUpdates> CreateAll(std::string_view vaultID, const std::vector<ItemCreateParams>& params) const;
  Result<Item> Get(std::string_view vaultID, std::string_view itemID) const;
  Result<ItemLookups> GetAll(std::string_view vaultID, const std::vector<std::string>& itemIDs) const;
  Result<std::vector<ItemOverview>> List(std::string_view vaultID,
                                         const std::vector<ItemListFilter>& filters = {}) const;
  Result<Item> Put(const Item& item) const;
  Status Archive(std::string_view vaultID, std::string_view itemID) const;
  Status Delete(std::string_view vaultID, std::string_view itemID) const;
  // The vault ID applies to the whole batch, so items from two vaults need two calls. The answers
  // are in a map keyed by string, not in a list like those of CreateAll.
  Result<ItemsDeleteAllResponse> DeleteAll(std::string_view vaultID, const std::vector<std::string>& itemIDs) const;
};

}  // namespace qx::sdk
