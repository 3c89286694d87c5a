/*
 * Reads the provisioning secret of one integration from the account's stored credentials. The
 * access reply brings both the encrypted entries and the keysets that open them, so GetApiSecret
 * makes one read, picks the entry by integration and then the keyset that the entry names.
 * Decryption goes down in layers: the keyset opens a symmetric key, that key opens a JSON payload,
 * and the payload's newest secret is returned behind a fixed prefix. Each layer fails with its own
 * message.
 */
#include "velmo/api/google_provisioning.h"

#include "base/list/list.h"
#include "base/text/unicode.h"
#include "core/settings/settings.h"
#include "velmo/api/client.h"
#include "velmo/api/object_data.h"
#include "velmo/api/server_error.h"
#include "velmo/endpoint/objects.h"

namespace qx::api {
namespace {

using crypto::SecretBytes;
using EncryptedValue = model::EncryptedObjectDataValueDeprecated;

constexpr std::string_view kCredential = "Google Workspace Hosted Provisioning credential";

// One secret of the decrypted payload. CreatedAt is only compared with that of other entries, so
// its unit does not matter here; it is 0 unless decoding sets it.
struct ApiSecretEntry {
  std::string ApiSecret;
  int64_t CreatedAt = 0;

  // Ties the members to their JSON keys for json::Decode; a key changed here no longer matches the
  // stored payload.
  static void Describe(auto& self, auto& field) {
    field("apiSecret", self.ApiSecret);
    field("createdAt", self.CreatedAt);
  }
};

struct ApiSecretPayload {
  std::vector<ApiSecretEntry> ApiSecrets;

  static void Describe(auto& self, auto& field) { field("apiSecrets", self.ApiSecrets); }
};

// The value's two messages, or null. A value in the current form has no data key, and so counts as incomplete.
const EncryptedValue* completeValue(const model::ObjectDataTransition& entry) {
  // get_if gives null when the value is held in another form. No data, another form and a missing
  // message thus all end in the same null, which GetApiSecret reports as incomplete data.
  const auto* value = entry.Data ? std::get_if<EncryptedValue>(&entry.Data->Value) : nullptr;
  return value != nullptr && value->EncKey && value->EncData ? value : nullptr;
}

// Takes its list by value and thins out that copy, so the caller's access record keeps all its
// keysets. The UUID must match exactly, and the result is empty when none does.
crypto::EncryptedKeysets keysetsWithUUID(crypto::EncryptedKeysets keysets, std::string_view uuid) {
  std::erase_if(keysets, [&](const crypto::EncryptedKeyset& keyset) { return keyset.GetUUID() != uuid; });
  return keysets;
}

// Unlike other object data, this is opened by the keyset that the entry names, not by the one that the message does.
Result<SecretBytes> decryptGoogleProvisioningOD(const EncryptedValue& value, std::string_view kid,
                                                const crypto::Keysets& keysets) {
  const auto* keyset = list::FindIf(keysets, [&](const auto& held) { return held->UUID == kid; });
  if (keyset == nullptr) return Fail("no ODA keyset found with KID {} for the {}", kid, kCredential);
  // EncKey holds a symmetric key as JWK text, and only that key opens EncData, so the two messages
  // must be opened in this order. Both are dereferenced unchecked: the value has to come from
  // completeValue.
  const auto keyText =
      SecretBytes::Take(QX_TRY(AsServerError((*keyset)->DecryptV1(*value.EncKey), "failed to DecryptV1 EncKey")));
  const auto record =
      QX_TRY(AsServerError(json::Decode<jwk::SymmetricKey>(keyText), "failed to unmarshal SymmetricKey JWK"));
  const auto key = QX_TRY(AsServerError(crypto::SymmetricKeyFromJWK(record), "failed to import SymmetricKey from JWK"));
  return SecretBytes::Take(QX_TRY(AsServerError(key.DecryptV1(*value.EncData), "failed to DecryptV1 EncData")));
}

// Entries with an empty secret are passed over, however new they are. On equal times the earlier
// entry stays, as the comparison is strict: with times 5, 9 and 9 the second entry wins. Starting
// from null rather than from a time lets an entry with CreatedAt 0 be chosen too.
Result<std::string> newestSecret(std::string_view plaintext) {
  const auto payload = QX_TRY(AsServerError(json::Decode<ApiSecretPayload>(plaintext),
                                            fmt::format("failed to unmarshal {} payload", kCredential)));
  const ApiSecretEntry* newest = nullptr;
  for (const ApiSecretEntry& entry : payload.ApiSecrets) {
    if (!entry.ApiSecret.empty() && (newest == nullptr || entry.CreatedAt > newest->CreatedAt)) newest = &entry;
  }
  if (newest == nullptr) return Fail("{} payload contains no apiSecrets", kCredential);
  return std::string(settings::kProvisioningSecretPrefix) + newest->ApiSecret;
}

Result<model::UserCombinedObjectDataAccessDeprecated> readAccess(const Client& client) {
  request::Request call = QX_TRY(AsServerError(client.Bind(endpoint::GetGoogleProvisioningCredentialAccess()),
                                               "failed to build GetGoogleProvisioningCredentialAccess request"));
  model::UserCombinedObjectDataAccessResponseDeprecated reply;
  QX_TRY(AsServerError(call.DoEncrypted(&reply), "failed to GET /api/v1/hp/credential/access"));
  // A reply without the access record and one with an empty list mean the same to the caller:
  // nothing is set up.
  if (!reply.CombinedAccess || reply.CombinedAccess->Data.empty()) {
    return Fail("no {} is configured for this account", kCredential);
  }
  return *std::move(reply.CombinedAccess);
}

}  // namespace

GoogleProvisioningCredentialAPI& Hub::GoogleProvisioning() { return resource<GoogleProvisioningCredentialAPI>(); }

Result<std::string> GoogleProvisioningCredentialAPI::GetApiSecret(std::string_view integrationID) const {
  const auto access = QX_TRY(readAccess(client_));
  // Integration IDs are matched without regard to case. The entry found points into access, which
  // must therefore live until the decryption is done.
  const auto* entry =
      list::FindIf(access.Data, [&](const auto& data) { return text::EqualFold(data.ObjectUUID, integrationID); });
  if (entry == nullptr) return Fail("no {} found for integration {}", kCredential, integrationID);
  const EncryptedValue* value = completeValue(*entry);
  if (value == nullptr) return Fail("{} OD has incomplete data", kCredential);

  // Narrowed before decrypting, so that only the keyset this entry names is opened, and its
  // absence gets an error that names it instead of a decryption failure.
  const crypto::EncryptedKeysets stored = keysetsWithUUID(access.Keysets, entry->EncryptedBy);
  if (stored.empty()) {
    return Fail("no keyset {} was returned for the {}; this account may not have access", entry->EncryptedBy,
                kCredential);
  }
  const auto keysets = QX_TRY(
      AsServerError(DecryptEncryptedKeysets(hub_.KeysetController(), stored),
                    fmt::format("failed to decrypt the {} keyset; this account may not have access", kCredential)));
  const auto plaintext = QX_TRY(AsServerError(decryptGoogleProvisioningOD(*value, entry->EncryptedBy, keysets),
                                              fmt::format("failed to decrypt {}", kCredential)));
  return newestSecret(plaintext);
}

}  // namespace qx::api
