/*
 * Stores values that belong to objects, encrypted for the groups that have access to their type,
 * and reads them back with the signed-in user's keysets. The Add methods ask the service in a
 * preflight which accessors or groups are needed, encrypt for them, send the result and finish
 * with forget(), so that the next read fetches the access anew. A read goes from combinedAccess()
 * through DecryptEncryptedKeysets() to a Copy, which decrypts the one value. The cached access
 * covers a single type at a time and is guarded by mutex_.
 */
#include "velmo/api/object_data.h"

#include "base/list/list.h"
#include "core/errors/errors.h"
#include "velmo/api/client.h"
#include "velmo/api/groups.h"
#include "velmo/api/keysets.h"
#include "velmo/api/server_error.h"
#include "velmo/endpoint/objects.h"

namespace qx::api {
namespace {

using Access = ObjectDataController::Access;
using Words = ObjectDataController::Words;
using AccessPreflight = model::ObjectDataAccessorPreflightResponseDeprecated;
using DataPreflight = model::ObjectDataPreflightResponseDeprecated;
using Entries = std::vector<model::ObjectDataTransition>;

// Accompanies a group's UUID as the accessor's type, both in new accesses and in the two removals.
constexpr std::string_view kGroupAccessor = "G";
constexpr Sentinel ErrMissingPubKey{"provided group is missing PubKey"};

Error notConfigured(std::string_view type) { return Fail("access for {} has not been configured", type); }

// Binding and sending are wrapped apart, so the error tells which of them failed. Callers that
// want only the status leave out the reply.
Status exchange(const Client& client, endpoint::Endpoint route, request::Out reply = {}) {
  request::Request call = QX_TRY(AsServerError(client.Bind(std::move(route)), "failed to create Request"));
  return AsServerError(call.DoEncrypted(reply), "failed to DoEncrypted");
}

Result<AccessPreflight> getObjectDataAccessPreflight(const Client& client, std::string_view type,
                                                     std::string_view scope, std::string_view accessorUUID) {
  AccessPreflight reply;
  QX_TRY(AsServerError(exchange(client, endpoint::GetObjectDataAccessPreflight(type, scope, accessorUUID), &reply),
                       fmt::format("failed to getObjectDataAccessPreflight for objectType {}", type)));
  return reply;
}

// Adds no text to an error, as AddObjectData() tests it for kNotFound and words it according to
// the attempt.
Result<DataPreflight> getObjectDataPreflight(const Client& client, std::string_view type) {
  DataPreflight reply;
  QX_TRY(exchange(client, endpoint::GetObjectDataPreflight(type), &reply));
  return reply;
}

Status addObjectDataAccess(const Client& client, const Access& access, const Entries& data) {
  return AsServerError(exchange(client, endpoint::CreateObjectDataAccess(access, data)),
                       "failed to addObjectDataAccess");
}

// A group fetched without its public key fails here with the sentinel, before anything is
// encrypted for it.
Result<crypto::RSAPublicKey> publicKeyOf(const model::Group& group) {
  if (!group.PubKey) return ErrMissingPubKey;
  return AsServerError(crypto::RSAPublicKeyFromJWK(*group.PubKey), "failed to RSAPublicKeyFromJWK");
}

// Only builds the access; the service learns of it when addObjectDataAccess() sends it together
// with its data.
Result<Access> newAccess(std::string_view type, const model::Group& group, const crypto::RSAPublicKey& key,
                         std::string_view scope, const Words& words) {
  return AsServerError(model::NewObjectDataAccessDeprecated(type, kGroupAccessor, group.UUID, scope, &key, words),
                       "failed to CreateObjectDataAccess");
}

Result<Entries> encryptFor(const std::vector<Access>& accessors, std::string_view type, std::string_view objectUUID,
                           const objects::DataValue& value, const Words& words = {}) {
  return AsServerError(model::EncryptObjectDataDeprecated(type, objectUUID, value, accessors, words),
                       "failed to EncryptObjectData");
}

// A new accessor's copies of the values that are already stored.
Result<Entries> reEncryptRequiredData(KeysetController& source, const AccessPreflight& preflight,
                                      const Access& access) {
  Entries entries;
  // Without a keyset nothing stored can be read, and the new access is sent with no entries.
  if (preflight.Keyset.empty()) return entries;
  const auto keysets =
      QX_TRY(AsServerError(DecryptEncryptedKeysets(source, {preflight.Keyset}), "failed to decryptKeysets"));
  for (const model::ObjectDataTransition& stored : preflight.Data) {
    const auto data = stored.Data.value_or(model::EncryptedObjectDataValueTransition());
    const auto value = QX_TRY(objects::DataValueForType(data.DataType()));
    QX_TRY(AsServerError(data.Decrypt(keysets, *value), "failed to decryptObjectDataDeprecated"));
    // Encrypting for a single accessor, so the front entry is the one wanted. Three stored values
    // thus give three entries, in the order of the preflight.
    entries.push_back(QX_TRY(encryptFor({access}, preflight.ObjectType, stored.ObjectUUID, *value)).front());
  }
  return entries;
}

}  // namespace

// The signed-in user's copy of a value, if there is one that holds anything.
struct ObjectDataController::Copy {
  // Empty when the user has no usable copy. Decrypt() dereferences it unchecked, so it must be
  // tested first.
  std::optional<model::EncryptedObjectDataValueTransition> Value;
  // The access keysets, already opened, that Decrypt() tries on the value.
  crypto::Keysets Keysets;

  Status Decrypt(objects::DataValue& target) const {
    return AsServerError(Value->Decrypt(Keysets, target), "failed to Decrypt EncryptedObjectDataValue");
  }
};

ObjectDataController& Hub::ObjectData() { return resource<ObjectDataController>(); }

// Opens each keyset with its parent among the user's own keysets, not with one opened earlier in
// this loop. An unknown parent makes the source reload once before this fails, and one failure
// fails the whole list, so the result has as many keysets as were given.
Result<crypto::Keysets> DecryptEncryptedKeysets(KeysetController& source, const crypto::EncryptedKeysets& keysets) {
  crypto::Keysets opened;
  for (const crypto::EncryptedKeyset& keyset : keysets) {
    const auto kid = QX_TRY(AsServerError(keyset.GetEncryptedBy(), "failed to GetEncryptedBy for a keyset"));
    const auto parent = QX_TRY(AsServerError(source.KeysetWithKID(kid), "failed to load keysets"));
    if (!parent) return Fail("no keyset found with KID {}", kid);
    opened.push_back(QX_TRY(AsServerError(keyset.Decrypt(*parent), "failed to Decrypt ObjectDataAccess keyset")));
  }
  return opened;
}

Result<std::optional<ObjectDataController::CombinedAccess>> ObjectDataController::combinedAccess(
    std::string_view type) {
  // Held during the request too, so threads that ask for the same type at once wait for one reply
  // and share it.
  const std::lock_guard lock(mutex_);
  // Asking for types a, a, b, a sends three requests, as b displaces a. A reply without access
  // leaves the cache empty, so it is asked for again the next time.
  if (!cachedCODA_ || cachedType_ != type) {
    using Reply = model::UserCombinedObjectDataAccessResponseDeprecated;
    // A failed request returns before either field is assigned, so the cached access and its type
    // still belong together.
    cachedCODA_ = QX_TRY(client_.Send<Reply>(endpoint::GetUserCombinedObjectDataAccess(type))).CombinedAccess;
    cachedType_ = type;
  }
  return cachedCODA_;
}

Result<ObjectDataController::CombinedAccess> ObjectDataController::GetUserCombinedObjectDataAccess(
    std::string_view type) {
  auto access = QX_TRY(combinedAccess(type));
  if (!access) return notConfigured(type);
  return *std::move(access);
}

void ObjectDataController::forget() {
  const std::lock_guard lock(mutex_);
  // Emptying the access is enough to force a fetch, whatever type is still noted beside it.
  cachedCODA_.reset();
}

Result<ObjectDataController::Copy> ObjectDataController::readableCopy(std::string_view type,
                                                                      std::string_view objectUUID) {
  const auto read = combinedAccess(type);
  // The service may answer that the type is not found, or answer without an access; both mean that
  // nobody has set it up. Other errors are passed on as failures.
  if (errors::Is(read, errors::kNotFound) || (read && !*read)) return notConfigured(type);
  if (!read) return errors::Wrap(read.error(), "failed to GetUserCombinedObjectDataAccess");
  const std::optional<CombinedAccess>& access = *read;

  Copy copy;
  copy.Keysets = QX_TRY(
      AsServerError(DecryptEncryptedKeysets(hub_.KeysetController(), access->Keysets), "failed to decryptAccess"));
  // An entry counts only with data whose type is named. Otherwise Value stays empty and the caller
  // chooses the error, since a missing copy is no failure here.
  const auto* entry = list::FindIf(access->Data, [&](const auto& candidate) {
    return candidate.ObjectUUID == objectUUID && candidate.Data && !candidate.Data->DataType().empty();
  });
  if (entry != nullptr) copy.Value = entry->Data;
  return copy;
}

Status ObjectDataController::GetObjectData(std::string_view type, std::string_view objectUUID,
                                           objects::DataValue& target) {
  const Copy copy = QX_TRY(readableCopy(type, objectUUID));
  if (!copy.Value) return Fail("missing required access");
  return copy.Decrypt(target);
}

// Turns the user's own copy into one for another accessor: it is decrypted into a value of the
// type that the copy names, then encrypted again with the accessor's words.
Result<Entries> ObjectDataController::reEncryptObjectData(const Access& access, std::string_view type,
                                                          std::string_view objectUUID, const Words& words) {
  const Copy copy = QX_TRY(readableCopy(type, objectUUID));
  if (!copy.Value) return Fail("no records exist for the provided resource ID {} (type: {})", objectUUID, type);
  const auto value = QX_TRY(objects::DataValueForType(copy.Value->DataType()));
  QX_TRY(copy.Decrypt(*value));
  return encryptFor({access}, type, objectUUID, *value, words);
}

Status ObjectDataController::AddObjectData(std::string_view type, std::string_view objectUUID,
                                           const objects::DataValue& value) {
  Result<DataPreflight> preflight = getObjectDataPreflight(client_, type);
  std::string_view failure = "failed to getObjectDataPreflight";
  // Not found means that the type has no access yet. It is set up and the preflight asked once
  // more; a second failure of any kind is final, and its message says that the bootstrap had gone
  // through.
  if (errors::Is(preflight, errors::kNotFound)) {
    QX_TRY(AsServerError(BootstrapObjectDataAccess(type), "failed to BootstrapObjectDataAccess"));
    preflight = getObjectDataPreflight(client_, type);
    failure = "access was bootstrapped, but getObjectDataPreflight failed";
  }
  if (!preflight) return errors::Wrap(preflight.error(), failure);

  const Entries entries = QX_TRY(encryptFor(preflight->Accessors, type, objectUUID, value));
  QX_TRY(AsServerError(exchange(client_, endpoint::CreateObjectData(type, objectUUID, entries)),
                       "failed to addObjectData"));
  forget();
  return {};
}

// With no group of its own to add, this grants access just to the groups that the service
// requires.
Status ObjectDataController::BootstrapObjectDataAccess(std::string_view type) {
  QX_TRY(AsServerError(AddObjectDataAccess(type, objects::kScopeManage, nullptr), "failed to AddObjectDataAccess"));
  return {};
}

Result<std::optional<Access>> ObjectDataController::AddObjectDataAccess(std::string_view type, std::string_view scope,
                                                                        const model::Group* group, const Words& words) {
  // Checked before the preflight, so a group that cannot be encrypted for costs no request.
  if (group != nullptr && !group->PubKey) return ErrMissingPubKey;
  const std::string wanted = group != nullptr ? group->UUID : "";
  const AccessPreflight preflight = QX_TRY(getObjectDataAccessPreflight(client_, type, scope, wanted));
  const std::vector<std::string>& required = preflight.RequiredGroups;

  std::vector<model::Group> groups;
  groups.reserve(required.size());
  for (const std::string& uuid : required) {
    // The public key is asked for by name, as publicKeyOf() needs it below.
    groups.push_back(QX_TRY(AsServerError(hub_.Groups().GetByUUID(uuid, {model::group_attr::kPubkey}),
                                          "failed to GetByUUID for owners group")));
  }
  // Keeps a group that is required anyway from being granted twice. With A and B required,
  // choosing B gives A, B, while choosing C gives A, B, C.
  if (group != nullptr && !list::Contains(required, wanted)) groups.push_back(*group);

  std::optional<Access> granted;
  for (const model::Group& accessor : groups) {
    const auto key = QX_TRY(publicKeyOf(accessor));
    // Such a group gets the manage scope and no words, whatever scope the caller asked for, and
    // even when it is the chosen group.
    Access access = QX_TRY(AlwaysManages(accessor) ? newAccess(type, accessor, key, objects::kScopeManage, {})
                                                   : newAccess(type, accessor, key, scope, words));
    const Entries data = QX_TRY(AsServerError(reEncryptRequiredData(hub_.KeysetController(), preflight, access),
                                              "failed to reEncryptRequiredData"));
    QX_TRY(addObjectDataAccess(client_, access, data));
    // Matches the chosen group whether it was required or appended. Without a chosen group the
    // result stays empty, though accesses were made.
    if (group != nullptr && accessor.UUID == wanted) granted = std::move(access);
  }
  forget();
  return granted;
}

Result<Access> ObjectDataController::AddSomeObjectDataAccess(std::string_view type, std::string_view objectUUID,
                                                             const model::Group& group, const Words& words) {
  const auto key = QX_TRY(publicKeyOf(group));
  const AccessPreflight preflight =
      QX_TRY(getObjectDataAccessPreflight(client_, type, objects::kScopeSome, group.UUID));
  // This method grants to one group only, so required groups that still lack access must be served
  // first, through AddObjectDataAccess().
  if (!preflight.RequiredGroups.empty()) return ErrObjectDataAccessNotDefined;

  const std::optional<Access>& existing = preflight.ExistingAccess;
  // An existing access is reused, so the value is encrypted for the access that the group already
  // has. The words go with the value below, not with a new access.
  Access access = existing ? *existing : QX_TRY(newAccess(type, group, key, objects::kScopeSome, {}));
  const Entries data =
      QX_TRY(AsServerError(reEncryptObjectData(access, type, objectUUID, words), "failed to reEncryptObjectData"));
  // A group with access needs just the new entry; for any other, the access and its first entry
  // are sent in one request.
  if (existing) {
    QX_TRY(AsServerError(exchange(client_, endpoint::AddObjectData(type, objectUUID, data)),
                         "failed to updateObjectData"));
  } else {
    QX_TRY(addObjectDataAccess(client_, access, data));
  }
  forget();
  return access;
}

// Takes away the group's access to the whole type, whereas RemoveObjectDataForAccessor() names one
// object.
Status ObjectDataController::RemoveObjectDataAccess(std::string_view type, const model::Group& group) const {
  return client_.Send(endpoint::DeleteObjectDataAccessForAccessor(type, kGroupAccessor, group.UUID));
}

// Removes the group's copy of this one object's data; the request does not name any other object.
Status ObjectDataController::RemoveObjectDataForAccessor(std::string_view type, std::string_view objectUUID,
                                                         const model::Group& group) const {
  return client_.Send(endpoint::DeleteObjectDataForAccessor(type, objectUUID, kGroupAccessor, group.UUID));
}

}  // namespace qx::api
