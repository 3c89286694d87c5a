/*
 * Moves document files to and from the service in encrypted form. An upload is prepared first,
 * streamed, and then described by attributes that join the local encryption details with the ID
 * and signing key from the reply. A download starts from those attributes, which also decide its
 * route, and decrypts either in memory or through a writer. Both ways share bindDownload, so the
 * choice of endpoint is made in one place.
 */
#include "records/local/file.h"
#include "velmo/api/client.h"
#include "velmo/api/items.h"
#include "velmo/endpoint/items.h"

namespace qx::api {

using decryptedvaultitem::DocumentAttributes;

// A null vault means all vaults. The items are fetched in full and filtered here by template, so
// asking for documents costs as much as asking for everything.
Result<std::vector<ItemAPI::Item>> ItemAPI::GetAllDocumentItems(const local::DecryptedVault* vault) const {
  auto items = QX_TRY(vault != nullptr ? GetAllFromVault(*vault) : GetAll());
  std::erase_if(items, [](const Item& item) { return item.TemplateUUID != category::kDocument; });
  return items;
}

Result<DocumentAttributes> ItemAPI::UploadDocument(std::string_view fileName, io::Reader& content) const {
  local::EncryptedUpload upload = QX_TRY(local::EncryptedUpload::Prepare(fileName, content));

  model::PostFileResponse reply;
  request::Request call = QX_TRY(client_.Bind(endpoint::FileUpload("")));
  // The body is supplied by a function, which opens it when the upload asks for it; upload must
  // outlive this call, as the function refers to it.
  QX_TRY(call.DoFileUpload(&reply, [&]() -> Result<request::StreamedBody> {
    return request::StreamedBody{.Source = QX_TRY(upload.Body()), .Size = upload.Size()};
  }));
  if (reply.FileID.empty()) return Fail("the service gave no ID for the uploaded file");

  // Finish is called only after the upload has succeeded and an ID has come back. The signing key
  // must be kept with the ID, because routeOf later reads its presence.
  DocumentAttributes attributes = QX_TRY(upload.Finish()).DocumentAttributes();
  attributes.DocumentID = std::move(reply.FileID);
  attributes.SigningKey = std::move(reply.SigningKey);
  return attributes;
}

namespace {

// The pointer leads into the item, so it is good only while the item lives unchanged. An item
// whose document has no ID is refused like one with no document at all.
Result<const DocumentAttributes*> documentOf(const ItemAPI::Item& item) {
  if (!item.Details || !item.Details->Document || item.Details->Document->DocumentID.empty()) {
    return Fail("{} is not a document", item.UUID);
  }
  return &*item.Details->Document;
}

// A file with a signing key is fetched through its vault and item, one without by its ID alone.
FileRoute routeOf(const DocumentAttributes& file) {
  return file.SigningKey ? FileRoute::kThroughItem : FileRoute::kByID;
}

// DownloadDocument has already ruled out an empty ID through documentOf; this check serves those
// who call DownloadEncryptedFile directly.
Result<request::Request> bindDownload(const Client& client, std::string_view vaultUUID, std::string_view itemUUID,
                                      std::string_view fileID, FileRoute route) {
  if (fileID.empty()) return Fail("file for item {} cannot be found; it might not have finished uploading", itemUUID);
  return client.Bind(route == FileRoute::kByID ? endpoint::FileDownloadV1(fileID)
                                               : endpoint::FileDownloadV2(vaultUUID, itemUUID, fileID));
}

}  // namespace

// Holds the whole encrypted file in memory and decrypts it in one go; the overload with a writer
// is the one for large files. The size passed on is that of the encrypted file, since that is what
// arrives.
Result<std::string> ItemAPI::DownloadDocument(const local::DecryptedVault& vault, const Item& item) const {
  const DocumentAttributes& file = *QX_TRY(documentOf(item));
  std::string encrypted =
      QX_TRY(DownloadEncryptedFile({}, vault.UUID, item.UUID, file.DocumentID, file.EncryptedSize, routeOf(file)));
  return QX_TRY(local::DecryptFile(file, std::move(encrypted))).Content;
}

Status ItemAPI::DownloadDocument(const local::DecryptedVault& vault, const Item& item, io::Writer& plaintext) const {
  const DocumentAttributes& file = *QX_TRY(documentOf(item));
  const FileRoute route = routeOf(file);
  local::FileDecryptor decryptor(file, plaintext);
  QX_TRY(DownloadEncryptedFile({}, vault.UUID, item.UUID, file.DocumentID, file.EncryptedSize, route, decryptor));
  // Runs only when the download has succeeded, and its status is the method's result. Until then,
  // what the writer has received must not be taken for the complete document.
  return decryptor.Finish();
}

Result<std::string> ItemAPI::DownloadEncryptedFile(const task::Context& context, std::string_view vaultUUID,
                                                   std::string_view itemUUID, std::string_view fileID, uint64_t size,
                                                   FileRoute route) const {
  request::Request call = QX_TRY(bindDownload(client_, vaultUUID, itemUUID, fileID, route));
  call.Context = context;
  // Set before the download starts, as the limit on the reply; callers must pass the encrypted
  // size, not that of the content.
  call.MaxReplySize = size;
  return call.DoFileDownload();
}

// Same request as the overload above, but the bytes go to the sink, still encrypted unless the
// sink decrypts them, as the one in DownloadDocument does.
Status ItemAPI::DownloadEncryptedFile(const task::Context& context, std::string_view vaultUUID,
                                      std::string_view itemUUID, std::string_view fileID, uint64_t size,
                                      FileRoute route, io::Writer& sink) const {
  request::Request call = QX_TRY(bindDownload(client_, vaultUUID, itemUUID, fileID, route));
  call.Context = context;
  call.MaxReplySize = size;
  return call.DoFileDownload(sink);
}

}  // namespace qx::api
