#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result/result.h"
#include "records/model/keysets.h"
#include "records/model/opened.h"
#include "records/model/vault.h"
#include "security/crypto/openings.h"
#include "security/crypto/secret_bytes.h"

namespace qx::model {
class Session;
}

namespace qx::api {

// What a session seals the copies of what its keysets and vaults opened to with (model::OpenedCopy). Its key is
// derived from the session key and the master unlock key, which only the session's file holds: nothing that the
// daemon holds leads to it, and no copy opens once the file is gone.
class Sealer {
 public:
  static std::optional<Sealer> Of(const model::Session& session);  // none without a master unlock key

  // How a copy names the keysets' records: a digest of them as they would be sent, or of that encoding.
  static std::string RecordsOf(const model::EncryptedKeysets& keysets);
  static std::string RecordsOfEncoded(std::string_view encoded);

  // A copy of the openings, naming the keysets, or the vault and the keysets that opened it (named by RecordsOf).
  Result<model::OpenedCopy> Seal(const model::EncryptedKeysets& keysets, const crypto::Openings& openings) const;
  Result<model::OpenedCopy> Seal(const model::Vault& vault, std::string_view keysets,
                                 const crypto::Openings& openings) const;

  // What the copy keeps when it names those very records and opens under this session's key; any other is a miss.
  std::optional<crypto::Openings> Open(const model::OpenedCopy& copy, const model::EncryptedKeysets& keysets) const;
  std::optional<crypto::Openings> Open(const model::OpenedCopy& copy, const model::EncryptedKeysets& keysets,
                                       std::string_view records) const;  // RecordsOf(keysets), as the caller has it
  std::optional<crypto::Openings> Open(const model::OpenedCopy& copy, const model::Vault& vault,
                                       std::string_view keysets) const;

 private:
  Sealer(crypto::SecretBytes key, std::string session) : key_(std::move(key)), session_(std::move(session)) {}
  Result<model::OpenedCopy> seal(model::OpenedCopy copy, const crypto::Openings& openings) const;
  std::optional<crypto::Openings> open(const model::OpenedCopy& copy, const model::OpenedCopy& expected) const;
  std::string additionalData(const model::OpenedCopy& copy) const;

  crypto::SecretBytes key_;
  std::string session_;  // its ID
};

}  // namespace qx::api
