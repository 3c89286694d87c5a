/*
 * Reads items from the cache or the service and decrypts them, along two paths. Listings cover
 * whole vaults: they are cut into shares, and each share is opened on several threads before the
 * next one is begun. Reads by ID check each cached copy through cachedItem, fetch what is missing,
 * and report what they give through recordItemUsage. Both paths fill the cache with what they
 * fetched, so a later read may need no request.
 */
#include "velmo/api/items.h"

#include <algorithm>
#include <iterator>
#include <type_traits>

#include "base/log/log.h"
#include "base/task/pool.h"
#include "core/errors/errors.h"
#include "state/cache/cache.h"
#include "velmo/api/client.h"
#include "velmo/api/item_usage.h"
#include "velmo/api/network_error.h"
#include "velmo/api/vaults.h"
#include "velmo/endpoint/items.h"

namespace qx::api {
namespace {

using Item = ItemAPI::Item;
using request::Freshness;

// The most IDs that GetBatchFromVault passes on at once.
constexpr size_t kBatchSize = 50;
constexpr size_t kItemsWorthAThread = 64;
constexpr size_t kItemsAShare = 4096;

// Callers run this before they look at the cache or send a request, so a cached copy is not handed
// out for a vault without read access.
Status checkReadAccess(const local::DecryptedVault& vault) {
  if (vault.AllowsReadAccess()) return {};
  return errors::WrapAuthorizationError(
      Fail("The user you specified doesn't have read access to the {} vault.", Quote(vault.Attrs.Name)),
      "GetAllFromVault failed to AllowsReadAccess");
}

// Only a timeout gets the new message; a success or any other error passes through unchanged, so
// callers can still test its kind, as listingsOf does with IsOutOfReach.
template <class T>
Result<T> explainTimeout(Result<T> result, std::string_view what, const local::DecryptedVault& vault) {
  if (result || !http::IsTimeout(result.error())) return result;
  return Fail("Retrieving {} from the {} vault timed out - the request took longer than 30 seconds to respond", what,
              Quote(vault.Attrs.Name));
}

// The keep function for callers that want every item: it never gives nullopt, so none is left out.
std::optional<Item> whole(Item&& item) { return std::move(item); }

}  // namespace

bool IsOutOfReach(const Error& error) {
  return errors::Is(error, errors::kBadRequest) || errors::Is(error, errors::kForbidden) ||
         errors::Is(error, errors::kNotFound);
}

ItemAPI& Hub::Items() { return resource<ItemAPI>(); }

// The reporter has to be owned by a shared_ptr, because its flush calls shared_from_this to keep
// it alive while sending.
ItemAPI::ItemAPI(Hub& hub) : Resource(hub), usage_(std::make_shared<UsageReporter>(client_)) {}

// The reporter takes its copy under its own lock, but overrideClient_ has none and listings read
// it directly, which is why it has to be set before they start.
void ItemAPI::SetOverrideHTTPClient(http::Client client) {
  usage_->SetHTTPClient(client);
  overrideClient_ = std::move(client);
}

Result<ItemsAndVaults> ItemAPI::GetAllItemsAndVaults() const {
  auto vaults = QX_TRY(hub_.Vaults().GetAll());
  auto items = MapFromVaults<Item>(vaults, whole);
  if (!items) return errors::Wrap(items.error(), "failed to get all items from all vaults");
  // Vaults holds every vault that was listed, including those whose items were skipped as
  // unreadable or out of reach.
  return ItemsAndVaults{.Items = *std::move(items), .Vaults = std::move(vaults)};
}

Result<std::vector<std::vector<model::VaultItem>>> ItemAPI::listingsOf(
    const std::vector<local::DecryptedVault>& vaults) const {
  std::vector<std::vector<model::VaultItem>> listings(vaults.size());
  // Each worker writes only the slot of its own vault, so the slots need no lock and keep the
  // order of the vaults. A skipped vault leaves its slot empty, which later yields no items.
  QX_TRY(task::ForEach(vaults.size(), task::kRequestWorkers, [&](size_t index) -> Status {
    if (!vaults[index].AllowsReadAccess()) return {};
    auto listing = readableListing(vaults[index]);
    if (!listing && IsOutOfReach(listing.error())) return {};
    // An error other than the vault being out of reach, such as a timeout, fails the read of all
    // vaults rather than giving a result that lacks one.
    listings[index] = QX_TRY(std::move(listing));
    return {};
  }));
  return listings;
}

Result<std::vector<Item>> ItemAPI::GetAll() const { return QX_TRY(GetAllItemsAndVaults()).Items; }

Result<std::vector<Item>> ItemAPI::GetAllFromVault(const local::DecryptedVault& vault) const {
  std::vector<model::VaultItem> listing = QX_TRY(readableListing(vault));
  return openAll(listing, vault);
}

Result<std::vector<local::Listed>> ItemAPI::GetKeysFromVault(const local::DecryptedVault& vault,
                                                             const KeepListed& keep) const {
  // The decrypted item lives only for this call; what stays in memory is its keys, and only if the
  // filter takes them. Without a filter, the keys of each item are kept.
  return MapFromVault<local::Listed>(vault, [&](const Item& item) -> std::optional<local::Listed> {
    local::Listed keys = item.Keys();
    if (keep && !keep(keys)) return std::nullopt;
    return keys;
  });
}

// The daemon's copy is read and opened a share at a time, each record on the threads that open it, so that its records
// are never all held at once and the reading is not done on one core.
Status ItemAPI::eachShare(const local::DecryptedVault& vault, const std::function<Status(Records)>& take,
                          const std::function<void()>& restart) const {
  QX_TRY(checkReadAccess(vault));
  if (cache::Cache* cache = hub_.Cache()) {
    // A copy that does not read or open, wherever the fault lies in it, is left to the whole read below: that refuses
    // it, or takes it as a miss when it is outdated or malformed further on.
    const bool hit = cache->EachVaultItem(vault.UUID, kItemsAShare,
                                          [&](std::span<const std::string_view> records) { return take(records); });
    if (hit) return {};
    // Earlier shares may already have been kept. If the third share of 10,000 records fails, 8,192
    // items have been taken, and without the restart they would appear twice after the whole read.
    restart();
  }
  std::vector<model::VaultItem> listing = QX_TRY(readableListing(vault));
  return eachShareOf(listing, take);
}

Status ItemAPI::eachShareOf(std::span<model::VaultItem> listing, const std::function<Status(Records)>& take) {
  // 10,000 records are handed over as shares of 4096, 4096 and 1808. An empty listing never calls
  // take, and the first share that fails ends the loop.
  for (size_t first = 0; first < listing.size(); first += kItemsAShare) {
    QX_TRY(take(listing.subspan(first, std::min(kItemsAShare, listing.size() - first))));
  }
  return {};
}

Result<Item> ItemAPI::openAt(const Records& share, size_t index, const local::DecryptedVault& vault) {
  model::VaultItem record{};
  if (const auto* text = std::get_if<std::span<const std::string_view>>(&share)) {
    QX_TRY(json::DecodeInto((*text)[index], record));
  } else {
    // The span is only a view, so this empties the caller's record even though the share is const.
    // Each index may therefore be opened just once.
    record = std::move(std::get<std::span<model::VaultItem>>(share)[index]);
  }
  return vault.DecryptVaultItem(std::move(record));
}

Result<std::vector<Item>> ItemAPI::openAll(std::span<model::VaultItem> records, const local::DecryptedVault& vault) {
  std::vector<Item> items;
  QX_TRY(eachShareOf(records, [&](const Records& share) { return keepShare<Item>(share, vault, items, whole); }));
  return items;
}

size_t ItemAPI::sizeOf(const Records& share) {
  return std::visit([](const auto& records) { return records.size(); }, share);
}

// One thread, plus one for each full 64 items, up to the number of cores: 63 items give 1, 64 give
// 2 and 200 give 4. The result for zero items is still 1.
size_t ItemAPI::workersFor(size_t items) { return std::min(task::CoreCount(), 1 + items / kItemsWorthAThread); }

Result<std::vector<model::VaultItem>> ItemAPI::readableListing(const local::DecryptedVault& vault) const {
  QX_TRY(checkReadAccess(vault));
  return explainTimeout(GetAllFromVaultEncrypted(vault.UUID, vault.Key.KeyID()), "all items", vault);
}

Result<std::vector<model::VaultItem>> ItemAPI::GetAllFromVaultEncrypted(std::string_view vaultUUID,
                                                                        std::string_view keyID) const {
  cache::Cache* cache = hub_.Cache();
  // A cached listing is returned at once, with no request and without the version lookup below.
  if (auto cached = cache != nullptr ? cache->VaultItems(vaultUUID) : std::nullopt) return std::move(cached->Items);

  QX_TRY(hub_.KnowVersions());
  endpoint::Endpoint route = endpoint::VaultItemOverviews(vaultUUID);
  // Only listings take the override client here; the reads by ID go out without it.
  route.Client = overrideClient_;
  // Kept, its versions would outlast the refusal: every later read would take them as what was seen of this vault.
  route.Asks.SealedBy = keyID;
  auto listing = QX_TRY(client_.Read<model::VaultItemsResponse>(std::move(route), Freshness::Items(vaultUUID)));
  // Stored before the items are moved out on the next line; the other way round, the cache would
  // get a listing emptied of them.
  if (cache != nullptr) cache->SetVaultItems(vaultUUID, listing);
  return std::move(listing.Items);
}

Result<std::vector<Item>> ItemAPI::GetBatchFromVault(const local::DecryptedVault& vault,
                                                     std::span<const std::string> itemUUIDs) const {
  QX_TRY(checkReadAccess(vault));
  std::vector<model::VaultItem> encrypted;
  // 130 IDs are asked for as 50, 50 and 30. The cut is made before the cache is consulted, so a
  // request carries fewer IDs when some of its chunk are cached.
  for (size_t first = 0; first < itemUUIDs.size(); first += kBatchSize) {
    const auto chunk = itemUUIDs.subspan(first, std::min(kBatchSize, itemUUIDs.size() - first));
    auto fetched = QX_TRY(explainTimeout(GetBatchFromVaultEncrypted(vault.UUID, chunk), "the requested items", vault));
    std::ranges::move(fetched, std::back_inserter(encrypted));
  }
  // Nothing is decrypted until every chunk has arrived, so one failed chunk fails the whole batch.
  return openAll(encrypted, vault);
}

Result<std::vector<model::VaultItem>> ItemAPI::GetBatchFromVaultEncrypted(
    std::string_view vaultUUID, std::span<const std::string> itemUUIDs) const {
  std::vector<model::VaultItem> items;
  std::vector<std::string> toFetch;
  // Cached items come first and fetched ones after them: asked for A, B and C with only B cached,
  // the result starts with B.
  for (const std::string& uuid : itemUUIDs) {
    if (auto cached = cachedItem(vaultUUID, uuid)) {
      items.push_back(std::move(cached->Item));
    } else {
      toFetch.push_back(uuid);
    }
  }
  if (!toFetch.empty()) QX_TRY(fetchBatch(vaultUUID, toFetch, items));
  // Reached only when the fetch succeeded, so a failed batch reports nothing, not even the items
  // found in the cache.
  recordItemUsage(vaultUUID, items);
  return items;
}

Status ItemAPI::fetchBatch(std::string_view vaultUUID, const std::vector<std::string>& itemUUIDs,
                           std::vector<model::VaultItem>& items) const {
  QX_TRY(hub_.KnowVersions());
  auto reply = QX_TRY(client_.Read<model::BatchVaultItemResponse>(endpoint::GetBatchFromVault(vaultUUID, itemUUIDs),
                                                                  Freshness::ItemBatch(vaultUUID)));
  for (auto& entry : reply.Items) {
    if (!entry) continue;
    // The reply has one content version for the whole batch. Each item is stored with it as a
    // reply of its own, the form in which cachedItem looks it up.
    model::VaultItemResponse single{.ContentVersion = reply.ContentVersion, .Item = *std::move(entry)};
    if (cache::Cache* cache = hub_.Cache()) cache->SetItem(vaultUUID, single);
    items.push_back(std::move(single.Item));
  }
  return {};
}

Result<Item> ItemAPI::GetByUUID(std::string_view vaultUUID, std::string_view itemUUID) const {
  // The vault is looked up first because its key is needed to open the item.
  return GetByVaultAndUUID(QX_TRY(hub_.Vaults().GetExisting(vaultUUID)), itemUUID);
}

// Decrypted before it is cached: an item of another vault fails on this vault's key.
Result<Item> ItemAPI::GetByVaultAndUUID(const local::DecryptedVault& vault, std::string_view itemUUID) const {
  std::optional<Item> item;
  // The callback runs for a cached item as well as a fetched one, so once itemOf has succeeded,
  // the item is set and can be dereferenced below.
  QX_TRY(itemOf(vault.UUID, itemUUID, [&](const model::VaultItem& record) -> Status {
    item = QX_TRY(vault.DecryptVaultItem(record));
    return {};
  }));
  return *std::move(item);
}

Result<model::VaultItem> ItemAPI::GetByUUIDEncrypted(std::string_view vaultUUID, std::string_view itemUUID) const {
  // Accepts any record, since there is no key here to open it with; the item is stored and
  // reported without having been decrypted.
  return itemOf(vaultUUID, itemUUID, [](const model::VaultItem&) { return Status(); });
}

// From the cache, or else fetched; either way checked to be the item asked for, and stored and reported once accept
// takes it.
Result<model::VaultItem> ItemAPI::itemOf(std::string_view vaultUUID, std::string_view itemUUID,
                                         const Accept& accept) const {
  cache::Cache* cache = hub_.Cache();
  auto reply = cachedItem(vaultUUID, itemUUID);
  // Noted now, because reply is filled in either case further down and would no longer tell a
  // fetched item from a cached one.
  const bool fetched = !reply;
  if (fetched) {
    QX_TRY(hub_.KnowVersions());
    reply = QX_TRY(
        client_.Read<model::VaultItemResponse>(endpoint::VaultItem(vaultUUID, itemUUID), Freshness::Items(vaultUUID)));
  }
  // An item that is not accepted leaves here, before it can be cached or reported as revealed.
  QX_TRY(accept(reply->Item));
  if (fetched && cache != nullptr) cache->SetItem(vaultUUID, *reply);
  recordItemUsage(vaultUUID, {&reply->Item, 1});
  return std::move(reply->Item);
}

// A copy passes the same gate as a reply. One that is not the item filed under its key is a miss, and is dropped.
std::optional<model::VaultItemResponse> ItemAPI::cachedItem(std::string_view vaultUUID,
                                                            std::string_view itemUUID) const {
  cache::Cache* cache = hub_.Cache();
  auto cached = cache != nullptr ? cache->Item(vaultUUID, itemUUID) : std::nullopt;
  if (!cached) return cached;
  const Status admitted = request::Admit(*cached, request::Asked::Object(itemUUID, vaultUUID).FromCache());
  if (admitted) return cached;
  log::Warn(fmt::format("Item: dropped cached item {} of vault {}: {}", itemUUID, vaultUUID, admitted.error()));
  // Without this, each later read would find the same copy and reject it again; now the next fetch
  // can replace it.
  cache->DropItem(vaultUUID, itemUUID);
  return std::nullopt;
}

Result<model::VaultItemsResponse> ItemAPI::GetUpdatesWithVersionEncrypted(std::string_view vaultUUID,
                                                                          uint32_t version) const {
  // Goes straight to the service: the cache is neither read nor filled, as the reply holds changes
  // and not a whole listing.
  return AsNetworkError(client_.Send<model::VaultItemsResponse>(endpoint::VaultContentUpdates(vaultUUID, version)));
}

}  // namespace qx::api
