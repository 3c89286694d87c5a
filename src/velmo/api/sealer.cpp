/*
 * Seals what keysets and vaults opened to into copies that can be kept beside their records, and
 * opens those copies again under the same session. Both directions first build a name from the
 * current records with nameOf. Sealing encrypts the packed openings under that name, while opening
 * compares the name with the stored copy's before it decrypts. The name is also authenticated by
 * the encryption, so the two paths have to build it alike.
 */
#include "velmo/api/sealer.h"

#include "base/json/record.h"
#include "base/log/log.h"
#include "platform/rpc/frame.h"
#include "records/model/session.h"
#include "security/crypto/primitives.h"
#include "security/random/random.h"

namespace qx::api {

namespace {

constexpr std::string_view kSealLabel = "qx opened keys";

// A copy as it would be made of the records: all but what it seals.
model::OpenedCopy nameOf(const model::EncryptedKeysets& keysets, std::string records) {
  // The UUID stays empty here, which is how the log messages below tell a copy for the keysets
  // from one for a vault.
  return {.Version = static_cast<uint32_t>(keysets.Version), .Records = std::move(records)};
}

// Records mixes the digest of the vault's encoding with the name of the keysets, so a change to
// either one makes an older copy a miss, even where all the version numbers still agree.
model::OpenedCopy nameOf(const model::Vault& vault, std::string_view keysets) {
  return {
      .UUID = vault.UUID,
      .Version = vault.ContentVersion,
      .AttrVersion = vault.AttrVersion,
      .AccessVersion = vault.CombinedAccess ? vault.CombinedAccess->AccessVersion : 0,
      .Records = crypto::SHA256(rpc::Packer().Field(crypto::SHA256(json::Encode(vault))).Rest(keysets).Take()),
  };
}

// Nonce and Sealed are left out, as a name made by nameOf has neither. A copy made at
// ContentVersion 3 misses once the vault is at 4.
bool sameName(const model::OpenedCopy& one, const model::OpenedCopy& other) {
  return one.UUID == other.UUID && one.Version == other.Version && one.AttrVersion == other.AttrVersion &&
         one.AccessVersion == other.AccessVersion && one.Records == other.Records;
}

}  // namespace

std::optional<Sealer> Sealer::Of(const model::Session& session) {
  if (!session.MUK || session.RawKey.empty()) return std::nullopt;
  // Both keys go into the secret, so neither alone is enough to derive the sealing key.
  const crypto::SecretBytes secret =
      crypto::SecretBytes::Take(rpc::Packer().Field(session.RawKey).Field(session.MUK->Key.Key).Take());
  return Sealer(crypto::HKDF(secret, session.UUID, kSealLabel), session.UUID);
}

std::string Sealer::RecordsOf(const model::EncryptedKeysets& keysets) {
  return RecordsOfEncoded(json::Encode(keysets.Keysets));
}

std::string Sealer::RecordsOfEncoded(std::string_view encoded) { return crypto::SHA256(encoded); }

Result<model::OpenedCopy> Sealer::Seal(const model::EncryptedKeysets& keysets, const crypto::Openings& openings) const {
  return seal(nameOf(keysets, RecordsOf(keysets)), openings);
}

Result<model::OpenedCopy> Sealer::Seal(const model::Vault& vault, std::string_view keysets,
                                       const crypto::Openings& openings) const {
  return seal(nameOf(vault, keysets), openings);
}

std::optional<crypto::Openings> Sealer::Open(const model::OpenedCopy& copy,
                                             const model::EncryptedKeysets& keysets) const {
  return Open(copy, keysets, RecordsOf(keysets));
}

std::optional<crypto::Openings> Sealer::Open(const model::OpenedCopy& copy, const model::EncryptedKeysets& keysets,
                                             std::string_view records) const {
  return open(copy, nameOf(keysets, std::string(records)));
}

std::optional<crypto::Openings> Sealer::Open(const model::OpenedCopy& copy, const model::Vault& vault,
                                             std::string_view keysets) const {
  return open(copy, nameOf(vault, keysets));
}

Result<model::OpenedCopy> Sealer::seal(model::OpenedCopy copy, const crypto::Openings& openings) const {
  // One key seals all the copies of a session, and GCM must not see a nonce twice under a key,
  // hence a new random one each time.
  copy.Nonce = random::NBytes(crypto::kGCMNonceSize);
  copy.Sealed = QX_TRY(crypto::SealGCM(key_, copy.Nonce, openings.Pack(), additionalData(copy)));
  return copy;
}

// Each failure gives nullopt and a debug line rather than an error, so a caller can treat it as
// having no copy.
std::optional<crypto::Openings> Sealer::open(const model::OpenedCopy& copy, const model::OpenedCopy& expected) const {
  if (!sameName(copy, expected)) {
    log::Debug(fmt::format("opened keys: the copy beside {} names other records",
                           copy.UUID.empty() ? "the keysets" : copy.UUID));
    return std::nullopt;
  }
  Result<std::string> packed = crypto::OpenGCM(key_, copy.Nonce, copy.Sealed, additionalData(copy));
  Result<crypto::Openings> openings = packed ? crypto::Openings::Unpack(crypto::SecretBytes::Take(*std::move(packed)))
                                             : Result<crypto::Openings>(packed.error());
  if (!openings) {
    log::Debug(fmt::format("opened keys: the copy beside {} does not open: {}",
                           copy.UUID.empty() ? "the keysets" : copy.UUID, openings.error()));
    return std::nullopt;
  }
  return *std::move(openings);
}

// Sealing and opening must pack the same fields in the same order, or authentication fails. Nonce
// and Sealed can't be among them, since Sealed is not yet set when sealing calls this.
std::string Sealer::additionalData(const model::OpenedCopy& copy) const {
  return rpc::Packer()
      .Field(kSealLabel)
      .Field(session_)
      .Field(copy.UUID)
      .Number(copy.Version)
      .Number(copy.AttrVersion)
      .Number(copy.AccessVersion)
      .Rest(copy.Records)
      .Take();
}

}  // namespace qx::api
