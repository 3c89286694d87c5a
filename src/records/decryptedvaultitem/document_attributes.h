#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "records/decryptedvaultitem/file_key.h"
#include "records/decryptedvaultitem/stored_object.h"

namespace qx::decryptedvaultitem {

// What an item knows about one file: the content of a Document item, or the value of a file field.
struct DocumentAttributes {
  std::string DocumentID;
  std::string Nonce;          // base64, in either alphabet
  std::string IntegrityHash;  // SHA-256 of the encrypted bytes, likewise
  std::string FileName;
  uint32_t EncryptedSize = 0;
  uint32_t UnencryptedSize = 0;
  FileKey EncryptionKey;
  std::optional<FileKey> SigningKey;  // signs the item's reference to the file
  StoredObject Raw;

  static void Describe(auto& self, auto& field) {
    field("documentId", self.DocumentID);
    field("nonce", self.Nonce);
    field("integrityHash", self.IntegrityHash);
    field("fileName", self.FileName);
    field("encryptedSize", self.EncryptedSize);
    field("unencryptedSize", self.UnencryptedSize);
    field("encryptionKey", self.EncryptionKey);
    field("signingKey", self.SigningKey, json::kOmitEmpty);
  }
  Status ReadJSON(json::Reader& reader);
  void WriteJSON(json::Writer& writer) const;
};

}  // namespace qx::decryptedvaultitem
