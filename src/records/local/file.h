#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/io/stream.h"
#include "records/decryptedvaultitem/document_attributes.h"

// Each file is encrypted under a key of its own, which only its item knows.
namespace qx::local {

struct EncryptedFile {
  std::string Name;
  std::string Nonce;
  uint32_t UnencryptedSize = 0;
  uint32_t EncryptedSize = 0;
  std::string IntegrityHash;
  jwk::SymmetricKey EncryptionKey;
  std::string EncryptedContent;  // what is uploaded

  // Without the document ID and the signing key, which the upload yields.
  decryptedvaultitem::DocumentAttributes DocumentAttributes() const;
};

struct DecryptedFile {
  std::string UUID;
  std::string Name;
  uint32_t Size = 0;  // as stored, not measured
  std::string Content;
};

// Refuses content whose encrypted size would not fit 32 bits.
Result<EncryptedFile> EncryptFile(std::string_view name, io::Reader& content);

// Checks the integrity hash before anything is decrypted. It works in place: move a large text in.
Result<DecryptedFile> DecryptFile(const decryptedvaultitem::DocumentAttributes& attributes, std::string encrypted);
Result<DecryptedFile> DecryptFile(const decryptedvaultitem::DocumentAttributes& attributes, io::Reader& encrypted);

// The hash may be in either base64 alphabet, padded or not.
bool CheckFileIntegrityHash(std::string_view encrypted, std::string_view expectedHash);

}  // namespace qx::local
