/*
 * Reads, opens and changes vaults. Encrypted reads look first at copies that the keyset controller
 * took ahead, then at the cache, and only then ask the service; a request for particular
 * permissions in a list, or for extra attributes, skips the first two. Decrypt then opens the
 * records with the signed-in user's keysets, reusing vaults that are already open. Changes go
 * through sendChange, which does not touch the cache.
 */
#include "velmo/api/vaults.h"

#include <algorithm>
#include <optional>
#include <set>

#include "base/log/log.h"
#include "base/task/pool.h"
#include "core/errors/errors.h"
#include "records/model/user.h"
#include "state/cache/cache.h"
#include "velmo/api/client.h"
#include "velmo/api/keysets.h"

namespace qx::api {
namespace {

using model::vault_attr::kCombinedAccess;
using request::Freshness;

// A value of the wrong JSON type is described by its field, offset and expected type; any other
// error keeps its own message.
std::string describeFailure(const Error& error) {
  const auto* mismatch = error.As<json::TypeError>();
  if (mismatch == nullptr) return error.Message();
  return fmt::format("server sent {} for field {} of Vault at byte offset {}, want {}", mismatch->Found,
                     Quote(mismatch->Path), mismatch->Offset, mismatch->Wanted);
}

// Relies on the vector still holding what had been decoded when the error came up. If the field at
// fault was "type", the vaults without one are named as candidates, since the error itself gives
// no UUID.
void logVaultListingDecodeFailure(const request::Request& call, const std::vector<model::Vault>& decoded,
                                  const Error& error) {
  if (!log::Enabled(log::Level::kDebug)) return;
  const auto* mismatch = error.As<json::TypeError>();
  const std::string progress = mismatch != nullptr ? fmt::format(" ({} vaults had decoded)", decoded.size()) : "";
  log::Debug(fmt::format("GetAllEncrypted: discarded the vault listing from {}{}: {}", call.Describe(), progress,
                         describeFailure(error)));
  if (mismatch == nullptr || mismatch->Path != "type") return;
  for (const model::Vault& vault : decoded) {
    if (!vault.Type.empty()) continue;
    log::Debug(
        fmt::format("GetAllEncrypted: vault {} decoded with no type - a candidate for the failure above, or a vault "
                    "whose type the server did not send",
                    vault.UUID));
  }
}

void logVaultDecodeFailure(const request::Request& call, std::string_view uuid, const Error& error) {
  if (!log::Enabled(log::Level::kDebug)) return;
  log::Debug(
      fmt::format("GetByUUIDEncrypted: discarded vault {} from {}: {}", uuid, call.Describe(), describeFailure(error)));
}

}  // namespace

VaultAPI& Hub::Vaults() { return resource<VaultAPI>(); }

Error VaultNotFound() { return errors::GetError(errors::kNotFound); }

Result<std::vector<model::Vault>> VaultAPI::GetAllEncrypted(const endpoint::VaultsFilter& filter,
                                                            Permissions permissions) const {
  // Settled before permissions is altered further down. It decides on the use of the cache, so it
  // has to reflect what the caller passed.
  const bool plain = filter.empty() && permissions.empty();
  cache::Cache* cache = plain ? hub_.Cache() : nullptr;
  if (cache != nullptr) {
    // The daemon may hold a newer copy than the one read ahead, when that one is outdated.
    std::optional<std::vector<model::Vault>> copy = hub_.KeysetController().TakeAheadListing();
    // The cache has the last word on the copy read ahead. If it gives nothing back, the next line
    // falls back on the cache's own list, and after that on the service.
    if (copy) copy = cache->ReadableVaults(*std::move(copy));
    if (auto cached = copy ? std::move(copy) : cache->ReadableVaults()) return *std::move(cached);
  }

  Attributes attributes;
  if (cache != nullptr || !permissions.empty()) attributes = {kCombinedAccess};
  QX_TRY(hub_.KnowVersions());
  request::Request call = QX_TRY(client_.Bind(endpoint::ListVaults(filter, attributes)));
  std::vector<model::Vault> vaults;
  if (const Status read = call.DoEncryptedWithEventualConsistencyRetry(&vaults, Freshness::Vaults()); !read) {
    // vaults may be partly filled here. It serves the log only; the caller gets the error, never a
    // partial list.
    logVaultListingDecodeFailure(call, vaults, read.error());
    return read.error();
  }

  if (plain) permissions = {model::permission::kViewItems};
  // kAnyPermission has done its work by now. A caller that passes just that has skipped the cache
  // and had combined access requested; with the entry erased the list is empty, and no vault is
  // dropped for a missing permission.
  std::erase(permissions, kAnyPermission);
  std::erase_if(vaults, [&](const model::Vault& vault) { return !vault.HasPermissions(permissions); });
  // Stored after the filtering, so the cached list holds just the vaults whose items the user may
  // view. That is what a later plain call expects to read back.
  if (cache != nullptr) cache->SetAllVaults(vaults);
  return vaults;
}

Result<std::vector<local::DecryptedVault>> VaultAPI::GetAll(const Permissions& permissions) const {
  return Decrypt(QX_TRY(GetAllEncrypted({}, permissions)));
}

Result<std::vector<local::DecryptedVault>> VaultAPI::GetByGroup(const model::Group& group,
                                                                const Permissions& permissions) const {
  return Decrypt(QX_TRY(GetAllEncrypted({.GroupUUID = group.UUID}, permissions)));
}

// Makes one listing for the user and one for each membership, so a user in three groups costs four
// requests, one after the other. Any that fails ends the call.
Result<std::vector<local::DecryptedVault>> VaultAPI::GetByUser(const model::User& user,
                                                               const Permissions& permissions) const {
  std::vector<endpoint::VaultsFilter> filters = {{.UserUUID = user.UUID}};
  for (const model::GroupMembership& membership : user.Memberships) {
    filters.push_back({.GroupUUID = membership.GroupUUID});
  }

  std::vector<model::Vault> vaults;
  std::set<std::string> seen;
  for (const endpoint::VaultsFilter& filter : filters) {
    for (model::Vault& vault : QX_TRY(GetAllEncrypted(filter, permissions))) {
      // insert reports false for a UUID seen before. A vault reached both directly and through a
      // group thus appears once, at its first place.
      if (seen.insert(vault.UUID).second) vaults.push_back(std::move(vault));
    }
  }
  return Decrypt(vaults);
}

Result<std::optional<model::Vault>> VaultAPI::GetByUUIDEncrypted(std::string_view uuid, Attributes attributes,
                                                                 const Permissions& permissions) const {
  if (attributes.empty()) attributes = {kCombinedAccess};
  // The cache is used for exactly this one attribute. Any other list, even one that contains it,
  // goes to the service and is not stored.
  cache::Cache* cache = attributes == Attributes{kCombinedAccess} ? hub_.Cache() : nullptr;
  std::optional<model::Vault> vault;
  if (cache != nullptr) {
    if (std::optional<model::Vault> copy = hub_.KeysetController().TakeAheadVault(uuid)) {
      vault = cache->Vault(uuid, *std::move(copy));
    }
    if (!vault) vault = cache->Vault(uuid);
  }
  // A copy filed under the wrong UUID is dropped and fetched again, and the fresh one replaces it
  // in the cache below.
  if (vault && !request::Admit(*vault, request::Asked::Object(uuid, uuid).FromCache())) {
    log::Warn(fmt::format("Vault: ignored cached vault {}: it is vault {}", uuid, vault->UUID));
    vault.reset();
  }
  // Has to be noted before the fetch fills vault; afterwards a fetched vault would look like a
  // cached one and never be stored.
  const bool cached = vault.has_value();
  if (!cached) vault = QX_TRY(fetch(uuid, attributes));
  if (!vault) return std::nullopt;

  // Applies to cached and fetched vaults alike, and comes before SetVault, so a vault that is
  // refused here is not stored by this call.
  if (!vault->HasPermissions(permissions)) return Fail("user does not have access to this vault");
  if (cache != nullptr && !cached) cache->SetVault(*vault);
  return vault;
}

// Asks the service without looking at the cache or writing to it, which is what Reload depends on.
// Not found becomes nothing; other failures are logged and returned.
Result<std::optional<model::Vault>> VaultAPI::fetch(std::string_view uuid, const Attributes& attributes) const {
  QX_TRY(hub_.KnowVersions());
  request::Request call = QX_TRY(client_.Bind(endpoint::GetVault(uuid, attributes)));
  model::Vault vault;
  const Status read = call.DoEncryptedWithEventualConsistencyRetry(&vault, Freshness::Vaults());
  if (read) return vault;
  if (errors::Is(read, errors::kNotFound)) return std::nullopt;
  logVaultDecodeFailure(call, uuid, read.error());
  return read.error();
}

Result<std::optional<local::DecryptedVault>> VaultAPI::GetByUUID(std::string_view uuid, Attributes attributes,
                                                                 const Permissions& permissions) const {
  // With no attributes given, the list becomes just kCombinedAccess, which still allows the cache.
  // With one other attribute it has two entries and the cache is bypassed.
  attributes.push_back(kCombinedAccess);
  const auto vault = QX_TRY(GetByUUIDEncrypted(uuid, std::move(attributes), permissions));
  if (!vault) return std::nullopt;
  return QX_TRY(Decrypt(*vault));
}

Result<local::DecryptedVault> VaultAPI::Reload(std::string_view uuid) const {
  const auto vault = QX_TRY(fetch(uuid, {kCombinedAccess}));
  if (!vault) return VaultNotFound();
  return Decrypt(*vault);
}

Result<local::DecryptedVault> VaultAPI::GetExisting(std::string_view uuid) const {
  auto vault = QX_TRY(GetByUUID(uuid));
  if (!vault) return VaultNotFound();
  return *std::move(vault);
}

Result<local::DecryptedVault> VaultAPI::GetTransferPersonal(std::string_view userUUID) const {
  const auto vault = QX_TRY(client_.Send<model::Vault>(endpoint::GetTransferPersonalVault(userUUID)));
  // A reply that decodes without a UUID holds no vault, and there would be nothing to decrypt.
  if (vault.UUID.empty()) return Fail("Unable to get personal vault for user {}", userUUID);
  return Decrypt(vault);
}

local::KeysetLookup VaultAPI::keysetLookup() const {
  // The lookup captures this, so it must not be kept for longer than the VaultAPI exists.
  return [this](std::string_view kid) { return hub_.KeysetController().KeysetWithKID(kid); };
}

Result<local::DecryptedVault> VaultAPI::Decrypt(const model::Vault& vault) const {
  return hub_.KeysetController().OpenVault(vault, keysetLookup());
}

Result<std::vector<local::DecryptedVault>> VaultAPI::Decrypt(const std::vector<model::Vault>& vaults) const {
  // Only the vaults that were not opened ahead are shared out among threads.
  std::vector<std::optional<local::DecryptedVault>> opened;
  opened.reserve(vaults.size());
  std::vector<model::Vault> rest;
  for (const model::Vault& vault : vaults) {
    // Every vault gets a slot, filled or not, so that opened keeps the order of vaults. The empty
    // slots match the entries of rest, one for one and in order.
    opened.push_back(hub_.KeysetController().OpenedAheadVault(vault));
    if (!opened.back()) rest.push_back(vault);
  }
  // Each that the cache keeps no copy of costs an RSA decryption: from two on a thread each wins
  // (local::DecryptVaults).
  const local::KeysetLookup lookup = keysetLookup();
  // There are never more threads than vaults: eight cores and three vaults left give three. The
  // lambda runs on several threads at once, so what it calls on the controller has to allow for
  // that.
  std::vector<local::DecryptedVault> decrypted =
      QX_TRY(task::Map(rest, std::min(task::CoreCount(), rest.size()),
                       [&](const model::Vault& vault) { return hub_.KeysetController().OpenVault(vault, lookup); }));
  auto next = decrypted.begin();
  std::vector<local::DecryptedVault> all;
  all.reserve(opened.size());
  // Each empty slot takes the next decrypted vault, which relies on Map keeping the order of its
  // input. For A, B and C with only B opened ahead, rest is A and C, and the merge gives A, B, C
  // again.
  for (std::optional<local::DecryptedVault>& vault : opened)
    all.push_back(vault ? *std::move(vault) : std::move(*next++));
  return all;
}

Status VaultAPI::Delete(const model::VaultInfo& vault) const { return sendChange(endpoint::DeleteVault(vault.UUID)); }

Status VaultAPI::UpdateAttributes(const model::Vault& vault) const {
  return sendChange(endpoint::UpdateVaultAttrs(vault));
}

Status VaultAPI::ChangeFarwendMode(std::string_view uuid, bool enable) const {
  return sendChange(endpoint::ChangeVaultFarwendMode(uuid, enable));
}

Status VaultAPI::sendChange(endpoint::Endpoint route) const {
  QX_TRY(client_.Send(std::move(route)));
  // Runs only after the service has accepted the change, as a failed Send returns above. A new
  // method that writes vaults through this helper gets the step as well.
  request::HandleEventualConsistencyWriteForVault();
  return {};
}

}  // namespace qx::api
