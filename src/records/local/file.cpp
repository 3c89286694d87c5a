/*
 * Encrypts and decrypts the files of items, either whole in memory or as a stream, and fills in
 * the record needed to open them again. Each encryption takes a new key, and the integrity hash is
 * a SHA-256 of the encrypted bytes. An upload chooses between encrypting a regular file while it
 * is read and spilling encrypted content to a scratch file. Decryption compares the hash first and
 * checks the GCM tag last; the streaming form must hold back the latest bytes, since only the end
 * shows which of them are the tag.
 */
#include "records/local/file.h"

#include <algorithm>
#include <limits>

#include "base/encoding/encoding.h"
#include "base/os/env.h"
#include "security/crypto/primitives.h"
#include "security/crypto/symmetric_key.h"
#include "security/keygen/keygen.h"
#include "security/random/random.h"

namespace qx::local {
namespace {

// The tag is added to the content, and the sum must fit 32 bits: 4294967295 - 16 = 4294967279
// bytes.
constexpr size_t kMaxContentSize = std::numeric_limits<uint32_t>::max() - crypto::kGCMTagSize;
// Caps the plaintext buffer of FileDecryptor at 1 MiB, however much arrives in one write.
constexpr size_t kPiece = size_t{1} << 20;

Error tooLarge() { return Fail("the file is too large: it may have at most {} bytes", kMaxContentSize); }

// Stops as soon as the content is too large, so that an endless one does not fill the memory.
class BoundedReader final : public io::Reader {
 public:
  explicit BoundedReader(io::Reader& source) : source_(source) {}

  Result<size_t> Read(std::span<char> buffer) override {
    const size_t count = QX_TRY(source_.Read(buffer));
    total_ += count;
    // Checked after the read, so at most one buffer beyond the limit is taken from the source.
    if (total_ > kMaxContentSize) return tooLarge();
    return count;
  }

 private:
  io::Reader& source_;
  uint64_t total_ = 0;
};

std::string generateIntegrityHash(std::string_view encrypted) {
  return base64::RawURLEncode(crypto::SHA256(encrypted));
}

// Brings either base64 alphabet to the unpadded URL form, so "+/8=" becomes "-_8". Text already in
// that form is unchanged.
std::string base64StdToBase64URLRaw(std::string_view encoded) {
  std::string converted(encoded);
  std::replace(converted.begin(), converted.end(), '+', '-');
  std::replace(converted.begin(), converted.end(), '/', '_');
  std::erase(converted, '=');
  return converted;
}

}  // namespace

decryptedvaultitem::DocumentAttributes EncryptedFile::DocumentAttributes() const {
  return {
      .Nonce = Nonce,
      .IntegrityHash = IntegrityHash,
      .FileName = Name,
      .EncryptedSize = EncryptedSize,
      .UnencryptedSize = UnencryptedSize,
      .EncryptionKey = EncryptionKey,
  };
}

Result<EncryptedFile> EncryptFile(std::string_view name, io::Reader& content) {
  BoundedReader bounded(content);
  const std::string plaintext = QX_TRY(io::ReadAll(bounded));
  const crypto::SymmetricKey key = keygen::GenerateSymmetric();
  crypto::SymmetricKey::Sealed sealed = QX_TRY(key.EncryptRaw(plaintext));
  // Initializers run in the order written, so the size and hash are taken from the ciphertext
  // before the last one moves it away. The content limit keeps both sizes within 32 bits.
  return EncryptedFile{
      .Name = std::string(name),
      .Nonce = base64::RawURLEncode(sealed.IV),
      .UnencryptedSize = static_cast<uint32_t>(plaintext.size()),
      .EncryptedSize = static_cast<uint32_t>(sealed.Ciphertext.size()),
      .IntegrityHash = generateIntegrityHash(sealed.Ciphertext),
      .EncryptionKey = key.JWK(),
      .EncryptedContent = std::move(sealed.Ciphertext),
  };
}

Result<DecryptedFile> DecryptFile(const decryptedvaultitem::DocumentAttributes& attributes, std::string encrypted) {
  // Damage is reported before the nonce and key are even decoded, so a truncated download is not
  // mistaken for a bad key.
  if (!CheckFileIntegrityHash(encrypted, attributes.IntegrityHash)) return Fail("file is incomplete or damaged");
  const std::string nonce = QX_TRY(base64::RawURLDecode(base64StdToBase64URLRaw(attributes.Nonce)));
  const crypto::SymmetricKey key = QX_TRY(crypto::SymmetricKeyFromJWK(attributes.EncryptionKey));
  std::string content = QX_TRY(key.DecryptRaw(std::move(encrypted), nonce));
  return DecryptedFile{
      .UUID = attributes.DocumentID,
      .Name = attributes.FileName,
      .Size = attributes.UnencryptedSize,
      .Content = std::move(content),
  };
}

Result<DecryptedFile> DecryptFile(const decryptedvaultitem::DocumentAttributes& attributes, io::Reader& encrypted) {
  return DecryptFile(attributes, QX_TRY(io::ReadAll(encrypted)));
}

bool CheckFileIntegrityHash(std::string_view encrypted, std::string_view expectedHash) {
  // The computed hash is in unpadded URL form, so the expected one must be converted before the
  // comparison.
  return crypto::ConstantTimeEqual(generateIntegrityHash(encrypted), base64StdToBase64URLRaw(expectedHash));
}

Result<FileEncryptor> FileEncryptor::Make(std::string_view name, io::Reader& content, std::optional<uint64_t> size) {
  // A known size is refused at once, before any content is read; without one, Read enforces the
  // limit as it goes.
  if (size && *size > kMaxContentSize) return tooLarge();
  const crypto::SymmetricKey key = keygen::GenerateSymmetric();
  const std::string nonce = random::NBytes(crypto::kGCMNonceSize);
  // The content is held by reference and must outlive the encryptor.
  FileEncryptor encryptor(content, QX_TRY(crypto::GCMStream::Sealer(key.Key, nonce)));
  encryptor.file_.Name = std::string(name);
  encryptor.file_.Nonce = base64::RawURLEncode(nonce);
  encryptor.file_.EncryptionKey = key.JWK();
  encryptor.expectedSize_ = size;
  return encryptor;
}

// Passes through two phases: encrypted content first, then the tag. A non-empty tag_ marks the
// second phase, and a count of 0 after the tag marks the end.
Result<size_t> FileEncryptor::Read(std::span<char> buffer) {
  // An empty buffer would make the read below return 0, which would pass for the end of the
  // content and seal too early.
  if (buffer.empty()) return 0;
  if (!tag_.empty()) {
    // The tag may go out in parts: with a buffer of 10 bytes, its 16 are sent as 10 and then 6.
    const size_t count = std::min(buffer.size(), tag_.size() - tagSent_);
    std::copy_n(tag_.data() + tagSent_, count, buffer.data());
    tagSent_ += count;
    ended_ = tagSent_ == tag_.size();
    return count;
  }
  // Cannot wrap around, because a read that exceeds the remainder fails before size_ grows.
  const uint64_t left = expectedSize_ ? *expectedSize_ - size_ : kMaxContentSize - size_;
  // One byte past what is expected shows content that has grown.
  const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), left + 1));
  // With 10 bytes expected and a buffer of 4, the reads ask for 4, 4 and 3, the last of which gets
  // 2. The next asks for 1 and gets 0, which confirms the end.
  const size_t count = QX_TRY(content_.Read(buffer.first(want)));
  if (count > left) return expectedSize_ ? Fail("the file changed while it was read") : tooLarge();
  if (count == 0) {
    if (expectedSize_ && size_ != *expectedSize_) return Fail("the file changed while it was read");
    // Reached once, since the tag is non-empty from here on. It is hashed after the content,
    // because the integrity hash covers all the uploaded bytes.
    tag_ = sealer_.Seal();
    hash_.Update(tag_);
    file_.UnencryptedSize = static_cast<uint32_t>(size_);
    file_.EncryptedSize = static_cast<uint32_t>(size_ + crypto::kGCMTagSize);
    file_.IntegrityHash = base64::RawURLEncode(hash_.Sum());
    // Goes one level deep: the call finds the tag and takes the branch above.
    return Read(buffer);
  }
  // Encrypts in place. The hash must follow, as it is taken over the encrypted bytes.
  sealer_.Update({buffer.data(), count}, buffer.data());
  hash_.Update({buffer.data(), count});
  size_ += count;
  return count;
}

Result<EncryptedFile> FileEncryptor::Finish() const {
  if (!ended_) return Fail("the file was not read to its end");
  return file_;
}

Result<EncryptedUpload> EncryptedUpload::Prepare(std::string_view name, io::Reader& content) {
  EncryptedUpload upload;
  upload.name_ = name;
  auto* file = dynamic_cast<os::File*>(&content);
  // Content that is no file gives a failed result here, so it takes the same path as a pipe: the
  // scratch file below.
  if (const auto info = file != nullptr ? file->Stat() : Result<os::FileInfo>(Fail("not a file"));
      info && info->IsRegular()) {
    if (static_cast<uint64_t>(info->Size) > kMaxContentSize) return tooLarge();
    // The file is borrowed and not yet read, so it must stay open as long as the upload is in use.
    upload.source_ = file;
    upload.size_ = static_cast<uint64_t>(info->Size) + crypto::kGCMTagSize;
    return upload;
  }

  os::File spilled = QX_TRY(os::CreateScratchFile(os::TempDir()), "cannot create temp file");
  FileEncryptor encryptor = QX_TRY(FileEncryptor::Make(name, content));
  // Consumes the content, which need not be rewindable, since later attempts read the scratch
  // file.
  QX_TRY(io::Copy(encryptor, spilled));
  upload.spilledFile_ = QX_TRY(encryptor.Finish());
  upload.size_ = upload.spilledFile_.EncryptedSize;
  upload.spilled_ = std::move(spilled);
  return upload;
}

// The reader returned belongs to this object. For a regular file, the next call destroys it.
Result<io::Reader*> EncryptedUpload::Body() {
  if (spilled_) {
    QX_TRY(spilled_->Seek(0));
    return &*spilled_;
  }
  QX_TRY(source_->Seek(0));
  // Cleared before Make, so that if Make fails, Finish cannot return the record of an earlier
  // attempt.
  encryptor_.reset();
  // The content must still have the size measured in Prepare, or reading fails; otherwise the
  // announced Size would be wrong.
  encryptor_.emplace(QX_TRY(FileEncryptor::Make(name_, *source_, size_ - crypto::kGCMTagSize)));
  return &*encryptor_;
}

Result<EncryptedFile> EncryptedUpload::Finish() const {
  // The spilled bytes do not change between attempts, so the record made in Prepare fits each of
  // them.
  if (spilled_) return spilledFile_;
  if (!encryptor_) return Fail("the file was not read to its end");
  return encryptor_->Finish();
}

FileDecryptor::FileDecryptor(const decryptedvaultitem::DocumentAttributes& attributes, io::Writer& plaintext)
    : plaintext_(plaintext), expectedHash_(base64StdToBase64URLRaw(attributes.IntegrityHash)) {
  // A failure here is reported only after the integrity hash, as DecryptFile does.
  prepared_ = [&]() -> Status {
    // Runs in the constructor body because it fills opener_, which is declared after prepared_ and
    // would not exist yet in the initializer list.
    const std::string nonce = QX_TRY(base64::RawURLDecode(base64StdToBase64URLRaw(attributes.Nonce)));
    const crypto::SymmetricKey key = QX_TRY(crypto::SymmetricKeyFromJWK(attributes.EncryptionKey));
    opener_.emplace(QX_TRY(crypto::GCMStream::Opener(key.Key, nonce)));
    return {};
  }();
}

Status FileDecryptor::Write(std::string_view encrypted) {
  if (finished_) return Fail("the file has already ended");
  hash_.Update(encrypted);
  // With an unusable nonce or key the bytes are still hashed, so that Finish can report damage
  // first.
  if (!opener_) return {};
  // The tag is the last 16 bytes, so as many are held back until more arrive.
  if (held_.size() + encrypted.size() <= crypto::kGCMTagSize) {
    held_.append(encrypted);
    return {};
  }
  if (encrypted.size() >= crypto::kGCMTagSize) {
    // The new bytes can hold a whole tag by themselves, so those held back must be content. They
    // go first to keep the order.
    QX_TRY(decrypt(held_));
    QX_TRY(decrypt(encrypted.substr(0, encrypted.size() - crypto::kGCMTagSize)));
    held_.assign(encrypted.substr(encrypted.size() - crypto::kGCMTagSize));
    return {};
  }
  held_.append(encrypted);
  // With 16 bytes held and 5 arriving, 21 - 16 = 5 are ready; the oldest 5 are decrypted and 16
  // remain.
  const size_t ready = held_.size() - crypto::kGCMTagSize;
  QX_TRY(decrypt(std::string_view(held_).substr(0, ready)));
  held_.erase(0, ready);
  return {};
}

Status FileDecryptor::decrypt(std::string_view encrypted) {
  for (size_t done = 0; done < encrypted.size(); done += kPiece) {
    const std::string_view piece = encrypted.substr(done, kPiece);
    buffer_.resize(piece.size());
    opener_->Update(piece, buffer_.data());
    QX_TRY(plaintext_.Write(buffer_));
  }
  return {};
}

Status FileDecryptor::Finish() {
  if (finished_) return Fail("the file has already ended");
  // Set before the checks, so a failed Finish cannot be repeated or followed by more data.
  finished_ = true;
  if (!crypto::ConstantTimeEqual(base64::RawURLEncode(hash_.Sum()), expectedHash_)) {
    return Fail("file is incomplete or damaged");
  }
  // A success here guarantees that opener_ is set, which the next line needs.
  QX_TRY(prepared_);
  return opener_->Open(held_);
}

}  // namespace qx::local
