#include "records/local/file.h"
#include "velmo/api/client.h"
#include "velmo/api/items.h"
#include "velmo/endpoint/items.h"

namespace qx::api {

using decryptedvaultitem::DocumentAttributes;

Result<std::vector<ItemAPI::Item>> ItemAPI::GetAllDocumentItems(const local::DecryptedVault* vault) const {
  auto items = QX_TRY(vault != nullptr ? GetAllFromVault(*vault) : GetAll());
  std::erase_if(items, [](const Item& item) { return item.TemplateUUID != category::kDocument; });
  return items;
}

Result<DocumentAttributes> ItemAPI::UploadDocument(std::string_view fileName, io::Reader& content) const {
  local::EncryptedFile file = QX_TRY(local::EncryptFile(fileName, content));
  DocumentAttributes attributes = file.DocumentAttributes();

  model::PostFileResponse reply;
  request::Request call = QX_TRY(client_.Bind(endpoint::FileUpload(std::move(file.EncryptedContent))));
  QX_TRY(call.DoFileUpload(&reply));
  if (reply.FileID.empty()) return Fail("the service gave no ID for the uploaded file");

  attributes.DocumentID = std::move(reply.FileID);
  attributes.SigningKey = std::move(reply.SigningKey);
  return attributes;
}

Result<std::string> ItemAPI::DownloadDocument(const local::DecryptedVault& vault, const Item& item) const {
  if (!item.Details || !item.Details->Document || item.Details->Document->DocumentID.empty()) {
    return Fail("{} is not a document", item.UUID);
  }
  const DocumentAttributes& file = *item.Details->Document;
  const FileRoute route = file.SigningKey ? FileRoute::kThroughItem : FileRoute::kByID;
  std::string encrypted = QX_TRY(DownloadEncryptedFile({}, vault.UUID, item.UUID, file.DocumentID, route));
  return QX_TRY(local::DecryptFile(file, std::move(encrypted))).Content;
}

Result<std::string> ItemAPI::DownloadEncryptedFile(const task::Context& context, std::string_view vaultUUID,
                                                   std::string_view itemUUID, std::string_view fileID,
                                                   FileRoute route) const {
  if (fileID.empty()) return Fail("file for item {} cannot be found; it might not have finished uploading", itemUUID);
  request::Request call =
      QX_TRY(client_.Bind(route == FileRoute::kByID ? endpoint::FileDownloadV1(fileID)
                                                    : endpoint::FileDownloadV2(vaultUUID, itemUUID, fileID)));
  call.Context = context;
  return call.DoFileDownload();
}

}  // namespace qx::api
