#include "records/model/item.h"

#include "base/encoding/encoding.h"
#include "security/crypto/primitives.h"

namespace qx::model {
namespace {

std::vector<std::string> keysOf(const auto& map) {
  std::vector<std::string> keys;
  keys.reserve(map.size());
  for (const auto& entry : map) keys.push_back(entry.first);
  return keys;
}

}  // namespace

Result<FileReference> FileReferenceForFile(std::string_view fileID, const crypto::SymmetricKey* signingKey,
                                           std::string_view itemUUID, uint32_t itemVersion) {
  if (signingKey == nullptr) return Fail("Couldn't sign the document because the signing key is missing.");
  const std::string message = fmt::format("{}{}{}{}", signingKey->KID, fileID, itemUUID, itemVersion);
  return FileReference{.FileID = std::string(fileID),
                       .Signature = base64::RawURLEncode(crypto::HMACSHA256(signingKey->Key, message))};
}

std::vector<std::string> UpdateVaultItemsResponse::UpdatedUUIDs() const { return keysOf(UpdatedItems); }
std::vector<std::string> UpdateVaultItemsResponse::FailedUUIDs() const { return keysOf(FailedItems); }

}  // namespace qx::model
