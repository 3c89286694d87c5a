#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/json/record.h"
#include "security/crypto/encrypted_keyset.h"

namespace qx::model {

// A user's keysets as the service stores them.
struct EncryptedKeysets {
  int64_t Version = 0;
  std::vector<crypto::EncryptedKeyset> Keysets;

  // The keyset that the master unlock key opens, or null.
  const crypto::EncryptedKeysetV1* EncryptedByMP() const;
  bool IncludesKeyset(std::string_view uuid) const;

  static void Describe(auto& self, auto& field) {
    field("version", self.Version);
    field("keysets", self.Keysets);
  }
};

}  // namespace qx::model
