#pragma once

#include <cstdint>
#include <string>

#include "base/json/record.h"

namespace qx::model {

// What opening a record that the cache daemon holds took, kept beside it: the plaintexts of its RSA decryptions, sealed
// under a key that only the session gives (velmo/api/sealer.h). It names the record that it came from, by its
// identity, its versions and a digest of its bytes, and counts only beside that very record.
struct OpenedCopy {
  std::string UUID;            // the vault's; empty for the keysets
  uint32_t Version = 0;        // the keysets' version, or the vault's content version
  uint32_t AttrVersion = 0;    // of a vault
  uint32_t AccessVersion = 0;  // of a vault's combined access
  std::string Records;         // SHA-256 of the record and, for a vault, of the keysets that opened it
  std::string Nonce;
  std::string Sealed;  // the ciphertext and then the tag

  static void Describe(auto& self, auto& field) {
    field("uuid", self.UUID, json::kOmitEmpty);
    field("version", self.Version);
    field("attrVersion", self.AttrVersion, json::kOmitEmpty);
    field("accessVersion", self.AccessVersion, json::kOmitEmpty);
    field("records", self.Records, json::kBase64);
    field("nonce", self.Nonce, json::kBase64);
    field("sealed", self.Sealed, json::kBase64);
  }
};

}  // namespace qx::model
