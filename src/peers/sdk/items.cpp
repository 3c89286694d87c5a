/*
 * Carries out the item calls by sending JSON parameters to the client under fixed operation names,
 * and reads the tagged filters and failure reasons. A single call gives its one result or an
 * error. A batch call can fail in two ways: as a whole, through the Result, or for a single entry,
 * through the Response that stands for it.
 */
#include "peers/sdk/items.h"

namespace qx::sdk {

Status ItemListFilter::ReadJSON(json::Reader& reader) {
  QX_TRY(read(reader, {"type", "content"}));
  return check<ItemListFilterByStateInner>("ByState");
}

Status ItemUpdateFailureReason::ReadJSON(json::Reader& reader) {
  // These tags have no accessor and no check, unlike the two checked below, which come with a
  // string under "message". They are handed to read so that it knows them as tags that stand
  // alone.
  static constexpr std::string_view kBare[] = {"itemNotFound", "itemStatusTooBig", "itemStatusFileNotFound",
                                               "itemStatusPermissionError", "itemStatusIncorrectItemVersion"};
  QX_TRY(read(reader, {"type", "message", kBare}));
  QX_TRY(check<std::string>("itemValidationError"));
  return check<std::string>("internal");
}

Status ItemsGetAllError::ReadJSON(json::Reader& reader) {
  static constexpr std::string_view kBare[] = {"itemNotFound"};
  QX_TRY(read(reader, {"type", "message", kBare}));
  return check<std::string>("internal");
}

ItemsAPI Client::Items() const { return ItemsAPI(*this); }

Result<Item> ItemsAPI::Create(const ItemCreateParams& params) const {
  return client_.Invoke<Item>("ItemsCreate", {{"params", json::ToValue(params)}});
}

Result<ItemUpdates> ItemsAPI::CreateAll(std::string_view vaultID, const std::vector<ItemCreateParams>& params) const {
  const json::Object parameters{{"vault_id", vaultID}, {"params", json::ToValue(params)}};
  // QX_TRY returns the error when the whole call fails. Otherwise the Batch wrapper is taken off
  // and the entries go to the caller, who must look into them: success here does not mean that
  // every item was created.
  return QX_TRY(client_.Invoke<Batch<ItemUpdates>>("ItemsCreateAll", parameters)).IndividualResponses;
}

Result<Item> ItemsAPI::Get(std::string_view vaultID, std::string_view itemID) const {
  return client_.Invoke<Item>("ItemsGet", {{"vault_id", vaultID}, {"item_id", itemID}});
}

Result<ItemLookups> ItemsAPI::GetAll(std::string_view vaultID, const std::vector<std::string>& itemIDs) const {
  const json::Object parameters{{"vault_id", vaultID}, {"item_ids", json::ToValue(itemIDs)}};
  // As in CreateAll, an ID that was not found is reported in its own entry and does not turn the
  // whole Result into an error.
  return QX_TRY(client_.Invoke<Batch<ItemLookups>>("ItemsGetAll", parameters)).IndividualResponses;
}

// With the default of no filters, an empty list is sent and the choice of items is left to the
// core.
Result<std::vector<ItemOverview>> ItemsAPI::List(std::string_view vaultID,
                                                 const std::vector<ItemListFilter>& filters) const {
  return client_.Invoke<std::vector<ItemOverview>>("ItemsList",
                                                   {{"vault_id", vaultID}, {"filters", json::ToValue(filters)}});
}

// Sends the full record, so a field cleared in item is sent as cleared, not left out as unchanged.
Result<Item> ItemsAPI::Put(const Item& item) const {
  return client_.Invoke<Item>("ItemsPut", {{"item", json::ToValue(item)}});
}

Status ItemsAPI::Archive(std::string_view vaultID, std::string_view itemID) const {
  // Invoke without a type argument gives a Status, as there is no value to decode.
  return client_.Invoke("ItemsArchive", {{"vault_id", vaultID}, {"item_id", itemID}});
}

Status ItemsAPI::Delete(std::string_view vaultID, std::string_view itemID) const {
  return client_.Invoke("ItemsDelete", {{"vault_id", vaultID}, {"item_id", itemID}});
}

// Returns the Batch itself, where CreateAll and GetAll unwrap it. Failures of single items are
// inside, so an ok Result alone does not show that all are gone.
Result<ItemsDeleteAllResponse> ItemsAPI::DeleteAll(std::string_view vaultID,
                                                   const std::vector<std::string>& itemIDs) const {
  return client_.Invoke<ItemsDeleteAllResponse>("ItemsDeleteAll",
                                                {{"vault_id", vaultID}, {"item_ids", json::ToValue(itemIDs)}});
}

}  // namespace qx::sdk
