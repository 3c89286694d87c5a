#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/io/stream.h"
#include "base/os/pending_file.h"
#include "records/decryptedvaultitem/document_attributes.h"
#include "security/crypto/primitives.h"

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

// EncryptFile for content too large to hold: reading it gives the encrypted bytes, and then Finish gives the rest of
// the record. Each one makes a key and nonce of its own.
class FileEncryptor final : public io::Reader {
 public:
  // With a size, content that turns out longer or shorter fails the read: a file that changes while it is read.
  static Result<FileEncryptor> Make(std::string_view name, io::Reader& content, std::optional<uint64_t> size = {});

  Result<size_t> Read(std::span<char> buffer) override;
  // Fails unless the encrypted bytes have been read to their end. EncryptedContent stays empty.
  Result<EncryptedFile> Finish() const;

 private:
  FileEncryptor(io::Reader& content, crypto::GCMStream sealer) : content_(content), sealer_(std::move(sealer)) {}

  io::Reader& content_;
  crypto::GCMStream sealer_;
  crypto::SHA256Stream hash_;
  EncryptedFile file_;
  std::optional<uint64_t> expectedSize_;
  uint64_t size_ = 0;
  std::string tag_;
  size_t tagSent_ = 0;
  bool ended_ = false;
};

// The body of an upload, which a second attempt reads again from the start. A regular file is encrypted while it is
// read, under a new key each time; any other content is encrypted once into an unnamed temporary file, so that the
// plaintext never reaches the disk.
class EncryptedUpload {
 public:
  static Result<EncryptedUpload> Prepare(std::string_view name, io::Reader& content);

  uint64_t Size() const { return size_; }
  // Exactly Size bytes; each call starts them anew.
  Result<io::Reader*> Body();
  // The record of the body last read to its end.
  Result<EncryptedFile> Finish() const;

 private:
  EncryptedUpload() = default;

  std::string name_;
  uint64_t size_ = 0;
  os::File* source_ = nullptr;  // a regular file
  std::optional<FileEncryptor> encryptor_;
  std::optional<os::File> spilled_;
  EncryptedFile spilledFile_;
};

// DecryptFile for a download as it arrives: the plaintext goes to the writer, which must keep it from everyone until
// Finish succeeds, for only then is the file known to be the one that was stored.
class FileDecryptor final : public io::Writer {
 public:
  FileDecryptor(const decryptedvaultitem::DocumentAttributes& attributes, io::Writer& plaintext);

  Status Write(std::string_view encrypted) override;
  // The checks of DecryptFile, in its order: the integrity hash, the nonce, the key and then the tag.
  Status Finish();

 private:
  Status decrypt(std::string_view encrypted);

  io::Writer& plaintext_;
  std::string expectedHash_;
  Status prepared_;
  std::optional<crypto::GCMStream> opener_;
  crypto::SHA256Stream hash_;
  std::string held_;  // the last bytes so far, which may be the tag
  std::string buffer_;
  bool finished_ = false;
};

}  // namespace qx::local
