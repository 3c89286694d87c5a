
/*
 * Creates, changes, archives and deletes items, and carries each accepted write into the cache.
 * Create, Update and Delete all end in write, which validates and encrypts the item, sends it with
 * the vault's content version, and then advances that version in the caller's vault. The cache is
 * touched last, and only after a reply without refused items.
 */
#include "base/list/list.h"
#include "core/errors/errors.h"
#include "records/itemvalidator/validator.h"
#include "state/cache/cache.h"
#include "velmo/api/client.h"
#include "velmo/api/items.h"
#include "velmo/api/network_error.h"
#include "velmo/api/vaults.h"
#include "velmo/endpoint/items.h"

namespace qx::api {
namespace {

// A vault already cached only gets its new content version; otherwise the whole vault is encrypted
// and stored, or left out if encrypting fails.
void cacheVault(cache::Cache& cache, const local::DecryptedVault& vault) {
  if (auto cached = cache.Vault(vault.UUID)) {
    cached->ContentVersion = vault.ContentVersion;
    cache.SetVault(*cached);
  } else if (const auto encrypted = vault.Encrypt()) {
    cache.SetVault(*encrypted);
  }
}

// A listing cached at version 7 takes in a write that led to version 8, replacing the item or
// appending a new one. If the write led to 9, the listing stays as it was.
void cacheListing(cache::Cache& cache, std::string_view vaultUUID, const model::VaultItemResponse& written) {
  auto listing = cache.VaultItems(vaultUUID);
  // Had someone else written in between, the listing would pass for current without their change.
  if (!listing || listing->ContentVersion + 1 != written.ContentVersion) return;

  listing->ContentVersion = written.ContentVersion;
  auto* entry = list::Find(listing->Items, written.Item.UUID, &model::VaultItem::UUID);
  (entry != nullptr ? *entry : listing->Items.emplace_back()) = written.Item;
  cache.SetVaultItems(vaultUUID, *listing);
}

// Spares the next process from fetching what this one wrote.
void cacheCreateAndUpdate(cache::Cache& cache, const local::DecryptedVault& vault, model::VaultItem record,
                          const model::UpdateVaultItemsResponse& reply) {
  const auto version = reply.UpdatedItems.find(record.UUID);
  if (version == reply.UpdatedItems.end()) return;
  // The record was encrypted before the write, so the version that the service gave it has to come
  // from the reply.
  record.ItemVersion = version->second;

  const model::VaultItemResponse written{.ContentVersion = reply.ContentVersion, .Item = std::move(record)};
  cacheVault(cache, vault);
  cacheListing(cache, vault.UUID, written);
  cache.SetItem(vault.UUID, written);
}

}  // namespace

Result<model::UpdateVaultItemsResponse> ItemAPI::Create(local::DecryptedVault& vault, Item& item) const {
  return write(vault, item, Write::kCreate);
}

Result<model::UpdateVaultItemsResponse> ItemAPI::Update(local::DecryptedVault& vault, Item& item) const {
  item.UpdatedAt = time::Time::Now();
  return write(vault, item, Write::kUpdate);
}

Result<model::UpdateVaultItemsResponse> ItemAPI::write(local::DecryptedVault& vault, Item& item, Write mode) const {
  QX_TRY(itemvalidator::ValidateVaultItem(item));
  model::VaultItem record = QX_TRY(vault.EncryptVaultItem(item));
  if (mode == Write::kCreate) record.Trashed = model::item_state::kActive;

  auto route = endpoint::UpdateVaultItems(vault.UUID, vault.ContentVersion, {record});
  auto reply = QX_TRY(AsNetworkError(client_.Send<model::UpdateVaultItemsResponse>(std::move(route))));
  request::HandleEventualConsistencyWriteForItem(vault.UUID, reply);
  // A refusal is returned as a value, with the vault's version and the cache unchanged.
  if (!reply.FailedItems.empty()) return reply;

  // Must precede the caching, which copies this version. It also lets the caller write again with
  // the same vault: sent at 7 and answered with 8, the next write goes out at 8.
  vault.ContentVersion = reply.ContentVersion;
  if (cache::Cache* cache = hub_.Cache()) cacheCreateAndUpdate(*cache, vault, std::move(record), reply);
  return reply;
}

Status ItemAPI::Delete(Item item, Deletion deletion) const {
  const std::string_view state =
      deletion == Deletion::kArchive ? model::item_state::kArchived : model::item_state::kDeleted;
  // An item without details would otherwise be written back without them. This read also reports
  // the item as revealed, as any read by ID does.
  if (!item.Details) item = QX_TRY(GetByUUID(item.VaultUUID, item.UUID));
  if (item.Trashed == state) return {};

  item.Trashed = state;
  local::DecryptedVault vault = QX_TRY(hub_.Vaults().GetExisting(item.VaultUUID));
  return CheckWritten(QX_TRY(Update(vault, item)));
}

Status CheckWritten(const model::UpdateVaultItemsResponse& reply) {
  if (reply.FailedItems.empty()) return {};
  return errors::GetError(static_cast<errors::ResponseType>(reply.FailedItems.begin()->second));
}

}  // namespace qx::api
