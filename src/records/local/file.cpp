#include "records/local/file.h"

#include <algorithm>
#include <limits>

#include "base/encoding/encoding.h"
#include "security/crypto/primitives.h"
#include "security/crypto/symmetric_key.h"
#include "security/keygen/keygen.h"

namespace qx::local {
namespace {

constexpr size_t kMaxContentSize = std::numeric_limits<uint32_t>::max() - crypto::kGCMTagSize;

// Stops as soon as the content is too large, so that an endless one does not fill the memory.
class BoundedReader final : public io::Reader {
 public:
  explicit BoundedReader(io::Reader& source) : source_(source) {}

  Result<size_t> Read(std::span<char> buffer) override {
    const size_t count = QX_TRY(source_.Read(buffer));
    total_ += count;
    if (total_ > kMaxContentSize) return Fail("the file is too large: it may have at most {} bytes", kMaxContentSize);
    return count;
  }

 private:
  io::Reader& source_;
  uint64_t total_ = 0;
};

std::string generateIntegrityHash(std::string_view encrypted) {
  return base64::RawURLEncode(crypto::SHA256(encrypted));
}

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
  return crypto::ConstantTimeEqual(generateIntegrityHash(encrypted), base64StdToBase64URLRaw(expectedHash));
}

}  // namespace qx::local
