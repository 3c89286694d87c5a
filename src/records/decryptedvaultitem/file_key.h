#pragma once

#include <utility>

#include "records/decryptedvaultitem/stored_object.h"
#include "security/jwk/jwk.h"

namespace qx::decryptedvaultitem {

// The key record of a file or icon, which keeps the members that we do not know like the rest of its item.
struct FileKey : jwk::SymmetricKey {
  FileKey() = default;
  FileKey(jwk::SymmetricKey key) : jwk::SymmetricKey(std::move(key)) {}

  StoredObject Raw;

  Status ReadJSON(json::Reader& reader);
  void WriteJSON(json::Writer& writer) const;
};

}  // namespace qx::decryptedvaultitem
