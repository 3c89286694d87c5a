/*
 * Carries out the file calls of an item by sending JSON parameters to the client under fixed
 * operation names. The calls that change an item send the whole of it and return the Item that
 * comes back, which callers should use from then on in place of the one they passed.
 */
#include "peers/sdk/item_files.h"

#include "base/encoding/encoding.h"

namespace qx::sdk {

Result<Item> ItemsFilesAPI::Attach(const Item& item, const FileCreateParams& fileParams) const {
  return client_.Invoke<Item>("ItemsFilesAttach",
                              {{"item", json::ToValue(item)}, {"file_params", json::ToValue(fileParams)}});
}

Result<std::string> ItemsFilesAPI::Read(std::string_view vaultID, std::string_view itemID,
                                        const FileAttributes& attr) const {
  const json::Object parameters{{"vault_id", vaultID}, {"item_id", itemID}, {"attr", json::ToValue(attr)}};
  // The reply is base64 text, so "aGk=" comes back to the caller as "hi". QX_TRY returns a failed
  // call's error before any decoding, and text that does not decode fails through the same Result.
  return base64::Decode(QX_TRY(client_.Invoke<std::string>("ItemsFilesRead", parameters)));
}

Result<Item> ItemsFilesAPI::Delete(const Item& item, std::string_view sectionID, std::string_view fieldID) const {
  return client_.Invoke<Item>("ItemsFilesDelete",
                              {{"item", json::ToValue(item)}, {"section_id", sectionID}, {"field_id", fieldID}});
}

Result<Item> ItemsFilesAPI::ReplaceDocument(const Item& item, const DocumentCreateParams& docParams) const {
  return client_.Invoke<Item>("ItemsFilesReplaceDocument",
                              {{"item", json::ToValue(item)}, {"doc_params", json::ToValue(docParams)}});
}

}  // namespace qx::sdk
