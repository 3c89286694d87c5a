#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result/result.h"
#include "base/time/time.h"
#include "state/daemon/backend.h"

namespace qx::model {
struct AccountOverview;
struct EncryptedKeysets;
struct OpenedCopy;
struct Vault;
struct VaultItem;
struct VaultItemResponse;
struct VaultItemsResponse;
}  // namespace qx::model

namespace qx::cache {

using OverviewPtr = std::shared_ptr<const model::AccountOverview>;

// Copies that were read from the daemon before the overview came, by the keys under which it keeps them.
using Prefetched = std::map<std::string, std::string, std::less<>>;

// One user's objects as the service sent them, still encrypted. A read gives only what the version counters of the
// account overview show to be current; without one it gives nothing, but notes what each copy that a read asks for
// shows of its vault (records/seen). Nothing fails: trouble is a miss or a skipped store, and is logged. Safe from
// any thread.
class Cache {
 public:
  Cache(std::unique_ptr<daemon::Backend> backend, OverviewPtr overview, std::string userUUID);

  // The overview by which this cache judges; never refreshed.
  OverviewPtr AccountOverview() const;

  std::optional<model::EncryptedKeysets> EncryptedKeysets();
  // Whether a copy of the keysets is current, as EncryptedKeysets judges it; and whether one that was read from the
  // daemon before the overview came is, which it is not once the daemon's copy has been removed or written anew.
  bool IsCurrent(const model::EncryptedKeysets& copy);
  bool IsCurrentAhead(const model::EncryptedKeysets& copy);
  std::optional<model::Vault> Vault(std::string_view vaultUUID);
  // The same for a copy read from the daemon before the overview came, in place of reading it again.
  std::optional<model::Vault> Vault(std::string_view vaultUUID, model::Vault copy);
  std::optional<model::VaultItemsResponse> VaultItems(std::string_view vaultUUID);
  // VaultItems a share of at most `share` items at a time, for a listing too large to hold whole as records: each share
  // is the items' JSON texts, which live until `take` returns, so that the caller may read them on many threads. False
  // on a miss, whatever `take` was given by then; an error of `take` ends the read as a miss.
  bool EachVaultItem(std::string_view vaultUUID, size_t share,
                     const std::function<Status(std::span<const std::string_view>)>& take);
  std::optional<model::VaultItemResponse> Item(std::string_view vaultUUID, std::string_view itemUUID);

  // Nothing unless every vault of the listing is current and none is missing from it.
  std::optional<std::vector<model::Vault>> ReadableVaults();
  std::optional<std::vector<model::Vault>> ReadableVaults(std::vector<model::Vault> copy);

  // What the keysets and a vault opened to, kept beside them: judged by the versions that it names, as the records are.
  std::optional<model::OpenedCopy> OpenedKeysets();
  std::optional<model::OpenedCopy> OpenedVault(std::string_view vaultUUID);
  void SetOpenedKeysets(const model::OpenedCopy& copy);
  void SetOpenedVault(const model::OpenedCopy& copy);  // filed under the copy's vault

  void SetEncryptedKeysets(const model::EncryptedKeysets& keysets);
  void SetVault(const model::Vault& vault);  // only with its combined access
  void SetVaultItems(std::string_view vaultUUID, const model::VaultItemsResponse& items);
  void SetItem(std::string_view vaultUUID, const model::VaultItemResponse& item);
  // For a copy that its reader refused: the next read is a miss.
  void DropItem(std::string_view vaultUUID, std::string_view itemUUID);

  // Stores each vault, and those whose items may be viewed as the listing.
  void SetAllVaults(const std::vector<model::Vault>& vaults);

  // Drops the objects of other users: the daemon holds those of one at a time.
  void Cleanup();

  // Tells the daemon what this process has seen beyond what it knew (TellKnown).
  void TellKnown();

  // Each read of a key takes its copy from here, once, in place of asking the daemon, and judges it as it judges every
  // copy; a write of the key drops it.
  void Prime(Prefetched copies);

 private:
  using ItemVersions = std::unordered_map<std::string, uint32_t>;

  std::string keysetsKey() const;
  std::string vaultsKey() const;
  std::string vaultKey(std::string_view vaultUUID, std::string_view name) const;
  std::nullopt_t noteUnjudged(std::string_view vaultUUID);
  std::nullopt_t noteUnjudged(const std::vector<model::Vault>& listing);
  bool isItemStale(std::string_view vaultUUID, const model::VaultItemResponse& cached);
  std::shared_ptr<const ItemVersions> listedVersions(std::string_view vaultUUID);
  Result<std::string> get(std::string_view key);
  Status set(std::string_view key, std::string_view data);
  Result<bool> remove(std::string_view key);
  void forget(std::string_view key);

  std::unique_ptr<daemon::Backend> backend_;
  OverviewPtr overview_;
  std::string userUUID_;

  std::mutex primedMutex_;
  Prefetched primed_;
  std::set<std::string, std::less<>> written_;  // or removed, since the cache was made

  // By vault, once they have been read; null without a current listing.
  std::mutex versionsMutex_;
  std::map<std::string, std::shared_ptr<const ItemVersions>, std::less<>> versions_;
};

// What the daemon knows of the versions of records, which every command tells it of (daemon/known.h), read once a
// process into what it has seen (records/seen), so that no copy older than a change that an earlier command saw is
// judged current, by an overview from before the change or without one, and no record older than it is taken. A second
// call waits for the first. Trouble leaves the process with what it sees itself, and is logged.
void LearnKnown(daemon::Backend& daemon);
// Tells the daemon what this process has seen beyond what it knew; nothing when that is nothing, as on a warm read.
void TellKnown(daemon::Backend& daemon);
// For a process that builds no cache, such as the Environments' commands: learns what the daemon knows (LearnKnown)
// on a connection of its own, kept for TellKnownAtExit. Without a listening daemon it does nothing, and the process
// goes on with what it sees itself.
void JoinKnown();
// The same, through the cache last built for any user, or else the connection of JoinKnown: for the end of a command.
void TellKnownAtExit();

// What the service's resources know the cache as. They hold it by a pointer that is null when caching is off.
using VelmoObjects = Cache;

using FetchOverview = std::function<Result<model::AccountOverview>()>;

// Fetches once per user and process; every later call gives the same overview, or the same error.
Result<OverviewPtr> Overview(std::string_view userUUID, const FetchOverview& fetch);

// Connects to the daemon and builds the user's cache on Overview(userUUID, fetch). The spawn time is when this process
// started a daemon, which then gets 250 ms to listen, or the zero time. When the overview fails, a daemon that was
// already listening still gives a cache without one. After a failure, go on without a cache.
Result<std::shared_ptr<Cache>> InitDefaultCache(std::string_view userUUID, time::Time spawnTime,
                                                const FetchOverview& fetch);

// The user's objects as the daemon holds them, current or not, read on a connection of its own; nothing on any trouble,
// and nothing is logged. For work that may start before the overview is there, and whose results count only for
// copies that a cache then judges current, as it judges those that it reads itself.
class Peek {
 public:
  explicit Peek(std::string_view userUUID);
  ~Peek();

  std::optional<model::EncryptedKeysets> EncryptedKeysets();
  std::optional<std::vector<model::Vault>> ReadableVaults();
  std::optional<model::Vault> Vault(std::string_view vaultUUID);  // as a lookup of that one vault has kept it
  std::optional<model::OpenedCopy> OpenedKeysets();
  std::optional<model::OpenedCopy> OpenedVault(std::string_view vaultUUID);

  // These keep what they read for a cache to take: a vault's listing, whose text they give, with its item versions;
  // and an item with them.
  const std::string* VaultItems(std::string_view vaultUUID);
  void Item(std::string_view vaultUUID, std::string_view itemUUID);
  Prefetched TakePrefetched();

 private:
  template <class T>
  std::optional<T> read(const std::string& key);
  const std::string* keep(std::string key);  // null when the daemon has nothing under it

  std::string userUUID_;
  std::unique_ptr<daemon::Backend> connection_;  // null when there is no daemon
  Prefetched prefetched_;
};

// The cache that was last built for that user, or null.
std::shared_ptr<Cache> DefaultCache(std::string_view userUUID);

}  // namespace qx::cache
