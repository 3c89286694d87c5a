/*
 * Account records are kept in a daemon under per-user keys, and the copies read back are judged
 * against the versions in the account overview and against those the daemon is known to have seen.
 * Lookup carries the steps that reads share: is there an overview, are there stored bytes, do they
 * decode, are they current. Reads pass through get, which serves primed copies first; writes and
 * removals pass through forget, which discards the primed copy and marks the key as written. Peek
 * reads the same keys without judging them, and what it prefetched goes to a Cache through Prime.
 */
#include "state/cache/cache.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <set>

#include "base/json/record.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "core/requesttrace/requesttrace.h"
#include "platform/rpc/frame.h"
#include "records/model/item.h"
#include "records/model/keysets.h"
#include "records/model/opened.h"
#include "records/model/overview.h"
#include "records/model/permissions.h"
#include "records/model/vault.h"
#include "records/seen/seen.h"
#include "state/daemon/known.h"

namespace qx::cache {
namespace {

// What a read logs. {0} is the vault, {1} the item and {2} a detail.
struct Messages {
  // Logged as a warning, like Undecodable; the other messages are debug lines that carry a
  // duration.
  std::string_view NoOverview;
  std::string_view NotInOverview;
  std::string_view Absent;
  std::string_view Undecodable;
  std::string_view Outdated;
  std::string_view Hit;
};

constexpr Messages kKeysets = {
    .NoOverview = "EncryptedKeysets: Cache's account overview is nil, cache will not be looked up for keysets",
    .Absent = "EncryptedKeysets: Cache miss on keyset",
    .Undecodable = "EncryptedKeysets: Failed to unmarshal keyset after cache hit: {2}",
    .Outdated = "EncryptedKeysets: Outdated keyset in cache - invalidating",
    .Hit = "EncryptedKeysets: Cache hit on keyset",
};
constexpr Messages kVault = {
    .NoOverview = "Vault: Cache's account overview is nil, cache will not be looked up for vault {0}",
    .NotInOverview = "Vault: vault {0} is not present in cache vault overview",
    .Absent = "Vault: cache miss on vault {0}",
    .Undecodable = "Vault: failed to unmarshal cached vault {0}: {2}",
    .Outdated = "Vault: cached vault {0} is outdated - invalidating",
    .Hit = "Vault: cache hit on vault {0}",
};
constexpr Messages kVaultItems = {
    .NoOverview =
        "VaultItems: Cache's account overview is nil, cache will not be looked up for vault items of vault {0}",
    .NotInOverview = "VaultItems: vault {0} is not present in cache vault overview - cache miss",
    .Absent = "VaultItems: cache miss on vault items of vault {0}",
    .Undecodable = "VaultItems: failed to unmarshal cached vault items of vault {0}: {2}",
    .Outdated = "VaultItems: cached vault items of vault {0} is outdated - invalidating",
    .Hit = "VaultItems: cache hit on vault items of vault {0}",
};
constexpr Messages kItem = {
    .NoOverview = "Item: Cache's account overview is nil, cache will not be looked up for item {1} of vault {0}",
    .Absent = "Item: cache miss on item {1} of vault {0}",
    .Undecodable = "Item: failed to unmarshal cached item {1} of vault {0}: {2}",
    .Outdated = "Item: cached item {1} of vault {0} is outdated - invalidating",
    .Hit = "Item: cache hit on item {1} of vault {0}",
};
constexpr Messages kOpenedKeysets = {
    .NoOverview = "OpenedKeysets: Cache's account overview is nil, cache will not be looked up for opened keysets",
    .Absent = "OpenedKeysets: cache miss on opened keysets",
    .Undecodable = "OpenedKeysets: failed to unmarshal cached opened keysets: {2}",
    .Outdated = "OpenedKeysets: cached opened keysets are outdated - invalidating",
    .Hit = "OpenedKeysets: cache hit on opened keysets",
};
constexpr Messages kOpenedVault = {
    .NoOverview = "OpenedVault: Cache's account overview is nil, cache will not be looked up for opened vault {0}",
    .NotInOverview = "OpenedVault: vault {0} is not present in cache vault overview",
    .Absent = "OpenedVault: cache miss on opened vault {0}",
    .Undecodable = "OpenedVault: failed to unmarshal cached opened vault {0}: {2}",
    .Outdated = "OpenedVault: cached opened vault {0} is outdated - invalidating",
    .Hit = "OpenedVault: cache hit on opened vault {0}",
};
// The lookup for the whole listing has no vault of its own, so the vault concerned comes in as the
// detail, {2}.
constexpr Messages kReadableVaults = {
    .NoOverview = "ReadableVaults: Cache's account overview is nil, cache will not be looked up for all vaults",
    .NotInOverview = "ReadableVaults: vault {2} is not present in cache vault overview",
    .Absent = "ReadableVaults: cache miss on all vaults",
    .Undecodable = "ReadableVaults: failed to unmarshal cached vaults: {2}",
    .Outdated = "ReadableVaults: cached vault {2} is outdated - invalidating",
    .Hit = "ReadableVaults: cache hit on all {2} vaults",
};

// The format is checked at compile time, and nothing is formatted unless debug logging is on. The
// arguments themselves are evaluated either way.
template <class... Args>
void debug(fmt::format_string<const Args&...> format, const Args&... args) {
  if (log::Enabled(log::Level::kDebug)) log::Debug(fmt::vformat(format, fmt::make_format_args(args...)));
}

// For user U and vault V the keys are "/U/keysets", "/U/keysets/opened", "/U/vaults" and
// "/U/vaults/V/" with a name after it. Cache and Peek must build them alike, since prefetched
// copies are handed over by key.
std::string keysetsKeyOf(std::string_view userUUID) { return fmt::format("/{}/keysets", userUUID); }
std::string openedKeysetsKeyOf(std::string_view userUUID) { return keysetsKeyOf(userUUID) + "/opened"; }
std::string vaultsKeyOf(std::string_view userUUID) { return fmt::format("/{}/vaults", userUUID); }
// The name is "vault" for the record, "opened" for what it opened to, "overview" for the item
// listing, "versions" for its index, or "items/" and an item's ID.
std::string vaultKeyOf(std::string_view userUUID, std::string_view vaultUUID, std::string_view name) {
  return fmt::format("{}/{}/{}", vaultsKeyOf(userUUID), vaultUUID, name);
}

// Whether a copy shows less of its vault than the daemon holds, which is the most that any command has told it of:
// judged current by an overview from before a change that an earlier command saw, it would revive what the change
// replaced. What this process wrote since counts only once it has ended, as the cache's own copies are updated to it.
bool isBelowKnown(std::string_view vaultUUID, uint32_t content, uint32_t attr = UINT32_MAX) {
  const std::optional<seen::VaultVersions> known = seen::HeldByDaemon(vaultUUID);
  // The default attr is the highest possible value and so never below a known one, which leaves
  // callers without an attribute version comparing content alone. With 7 and 3 known, a copy at 7
  // and 2 is below, and one at 8 and 3 is not. If nothing is known of the vault, no copy is below.
  return known && (content < known->Content || attr < known->Attr);
}

// One read of the cache: the steps that all objects share, and their log lines.
class Lookup {
 public:
  // Keeps a reference to the messages and views of the IDs, so all of them must outlive the
  // lookup.
  explicit Lookup(const Messages& messages, std::string_view vault = {}, std::string_view item = {})
      : messages_(messages), vault_(vault), item_(item) {
    // The stopwatch doubles as the switch for record: without debug logging it is never started,
    // and hits and misses cost no formatting.
    if (log::Enabled(log::Level::kDebug)) stopwatch_.emplace();
  }

  bool HasOverview(const OverviewPtr& overview) const {
    if (!overview) log::Warn(fill(messages_.NoOverview, ""));
    return overview != nullptr;
  }

  // Empty both without an overview and for a vault that the overview does not name; only the
  // second is logged as a miss.
  std::optional<model::UserVaultVersions> VersionsIn(const OverviewPtr& overview) const {
    if (!HasOverview(overview)) return std::nullopt;
    std::optional<model::UserVaultVersions> versions = overview->VersionsForVault(vault_);
    if (!versions) Miss(messages_.NotInOverview);
    return versions;
  }

  // Turns the stored bytes into an object. A failed read and an empty one both count as absent, so
  // a daemon that cannot be reached looks like a cache miss. Bytes that do not decode give a
  // warning and no copy. The decoder is a parameter because the version index is not JSON.
  template <class T>
  std::optional<T> Load(const Result<std::string>& read,
                        Result<T> (*decode)(std::string_view) = json::Decode<T>) const {
    // The view points into the caller's result, which lives until the call is over.
    const std::string_view stored = read ? std::string_view(*read) : std::string_view();
    if (stored.empty()) return Miss(messages_.Absent);
    Result<T> decoded = decode(stored);
    if (decoded) return *std::move(decoded);
    log::Warn(fill(messages_.Undecodable, decoded.error().Message()));
    return std::nullopt;
  }

  // Logs the verdict and hands it back; dropping an outdated copy is left to the caller.
  bool Judge(bool current) const {
    if (!current) Miss(messages_.Outdated);
    if (current) Hit(messages_.Hit);
    return current;
  }

  void Hit(std::string_view message, std::string_view detail = {}) const { record("cache", message, detail); }

  // Returns nullopt so that a function with an optional result can log the miss and leave in one
  // statement.
  std::nullopt_t Miss(std::string_view message, std::string_view detail = {}) const {
    record("cache_miss", message, detail);
    return std::nullopt;
  }

 private:
  // All three arguments are passed whether or not the message uses them, so a message may name any
  // of {0}, {1} and {2}, but nothing beyond.
  std::string fill(std::string_view message, std::string_view detail) const {
    return fmt::vformat(message, fmt::make_format_args(vault_, item_, detail));
  }

  void record(std::string_view source, std::string_view message, std::string_view detail) const {
    if (!stopwatch_) return;
    // The time runs from the lookup's construction, so a lookup has to be made before the read for
    // the duration to include it.
    log::Debug(fill(message, detail),
               {{"data_source", source}, {"dur", requesttrace::FormatMillis(stopwatch_->Elapsed())}});
  }

  const Messages& messages_;
  std::string_view vault_;
  std::string_view item_;
  std::optional<time::Stopwatch> stopwatch_;
};

// A failed store is only logged: the callers return nothing, and the next read simply misses or
// finds the older copy.
void logStore(const Status& stored, std::string_view operation, std::string_view object) {
  if (!stored) return log::Warn(fmt::format("{}: Failed to cache {}: {}", operation, object, stored.error()));
  debug("{}: successfully cached {}", operation, object);
}

// The length test keeps out an empty type and runs such as "EP", which is part of "DEPTU" without
// being a type letter.
bool isOneOf(std::string_view vaultType, std::string_view letters) {
  return vaultType.size() == 1 && text::Contains(letters, vaultType);
}
bool isExpectedType(std::string_view vaultType) { return isOneOf(vaultType, "DEPTU"); }
// "D" stands in both sets: such a vault is expected, yet a listing without it still counts as
// complete.
bool listingMayOmit(std::string_view vaultType) { return isOneOf(vaultType, "DGRS"); }

// Content and attributes may be ahead of the overview, but the access version has to match
// exactly. With an overview at content 5, attributes 2 and access 3, a copy at 6, 2 and 3 is
// current, while one at 6, 2 and 4 is not. A vault without combined access skips the access test.
bool isCurrent(const model::Vault& vault, const model::UserVaultVersions& versions) {
  return vault.ContentVersion >= versions.ContentVersion && vault.AttrVersion >= versions.AttrVersion &&
         (!vault.CombinedAccess || vault.CombinedAccess->AccessVersion == versions.AccessVersion) &&
         !isBelowKnown(vault.UUID, vault.ContentVersion, vault.AttrVersion);
}

// A copy of what a vault opened to names the versions of the vault, its combined access among them, as it was then.
bool isCurrent(const model::OpenedCopy& copy, const model::UserVaultVersions& versions) {
  // The access version is compared every time here, as an opened copy carries it as a plain
  // number.
  return copy.Version >= versions.ContentVersion && copy.AttrVersion >= versions.AttrVersion &&
         copy.AccessVersion == versions.AccessVersion && !isBelowKnown(copy.UUID, copy.Version, copy.AttrVersion);
}

// An item listing is current at the overview's very content version, not a later one.
bool isCurrentListing(std::string_view vaultUUID, uint32_t content, const model::UserVaultVersions& versions) {
  // At overview version 5 a listing at 4 or 6 is refused, and one at 5 is refused as well if the
  // daemon is known to hold 6.
  return content == versions.ContentVersion && !isBelowKnown(vaultUUID, content);
}

// The first vault of the overview that a listing must hold and does not.
const model::UserVaultVersions* findUnlisted(const model::AccountOverview& overview,
                                             const std::vector<model::Vault>& listing) {
  // The set holds views into the listing, and the pointer returned leads into the overview, so it
  // is good only as long as that overview.
  std::set<std::string_view> listed;
  for (const model::Vault& vault : listing) listed.insert(vault.UUID);
  for (const model::UserVaultVersions& vault : overview.Vaults) {
    if (listingMayOmit(vault.VaultType)) {
      debug("ReadableVaults: overview vault {} has listing-omitted type {}; exempting from completeness check",
            vault.UUID, Quote(vault.VaultType));
      continue;
    }
    // An unexpected type is logged but not exempted: the vault still has to be in the listing.
    if (!isExpectedType(vault.VaultType)) {
      debug("ReadableVaults: overview vault {} has unexpected type {}", vault.UUID, Quote(vault.VaultType));
    }
    if (!listed.contains(vault.UUID)) return &vault;
  }
  return nullptr;
}

// The keysets, or what they opened to, as the daemon keeps them: current at the overview's keyset version or later.
template <class Copy>
std::optional<Copy> currentKeysetsCopy(const Messages& messages, const OverviewPtr& overview,
                                       const std::function<Result<std::string>()>& read) {
  const Lookup lookup(messages);
  // The read is a callback so that the daemon is not asked at all when there is no overview to
  // judge the answer by.
  if (!lookup.HasOverview(overview)) return std::nullopt;
  std::optional<Copy> copy = lookup.Load<Copy>(read());
  // The cast brings both versions to the same unsigned type. At overview version 5 a copy at 5 or
  // 6 stays, and one at 4 is dropped.
  if (copy && !lookup.Judge(static_cast<uint32_t>(copy->Version) >= overview->KeysetVersion)) copy.reset();
  return copy;
}

// A vault, or what it opened to, as the daemon keeps it: noted as seen, and current at the overview's versions.
template <class Copy>
std::optional<Copy> currentVaultCopy(const Messages& messages, std::string_view vaultUUID, const OverviewPtr& overview,
                                     const std::function<Result<std::string>()>& read,
                                     const std::function<void(const Copy&)>& note = {}) {
  const Lookup lookup(messages, vaultUUID);
  if (!lookup.HasOverview(overview)) {
    // Without an overview the copy cannot be returned, but a caller that passes a note still wants
    // its versions recorded. Without a note the read is spared.
    if (note) {
      if (const std::optional<Copy> copy = lookup.Load<Copy>(read())) note(*copy);
    }
    return std::nullopt;
  }
  const auto versions = lookup.VersionsIn(overview);
  // A vault that the overview does not name is a miss before anything is read.
  if (!versions) return std::nullopt;
  std::optional<Copy> copy = lookup.Load<Copy>(read());
  // Noted before it is judged, since even a copy that is then refused shows how far the vault had
  // come.
  if (copy && note) note(*copy);
  if (copy && !lookup.Judge(isCurrent(*copy, *versions))) copy.reset();
  return copy;
}

// The item versions of a listing, stored beside it. Checking one item then costs a thirtieth of reading the listing.
struct VersionIndex {
  uint32_t ContentVersion = 0;
  std::unordered_map<std::string, uint32_t> Items;

  // Writes the listing's content version and then an ID and version for each item, with no count.
  // Content 9 with items a at 2 and b at 1 becomes 9, a, 2, b, 1.
  static std::string Pack(const model::VaultItemsResponse& listing) {
    rpc::Packer index;
    index.Number(listing.ContentVersion);
    for (const model::VaultItem& item : listing.Items) index.Field(item.UUID).Number(item.ItemVersion);
    return index.Take();
  }

  // Must read in the order that Pack writes. Pairs are taken until no bytes are left, and a part
  // that cannot be read fails the whole index rather than giving a shorter one. If an ID is
  // repeated, emplace keeps its first version.
  static Result<VersionIndex> Unpack(std::string_view bytes) {
    rpc::Unpacker packed(bytes);
    VersionIndex index;
    index.ContentVersion = QX_TRY(packed.Number());
    while (!packed.Rest().empty()) {
      const std::string_view uuid = QX_TRY(packed.Field());
      index.Items.emplace(uuid, QX_TRY(packed.Number()));
    }
    return index;
  }
};

// Each vault of the listing current, and none that the overview names missing from it.
std::optional<std::vector<model::Vault>> judgeListing(const Lookup& lookup, const model::AccountOverview& overview,
                                                      std::vector<model::Vault> listing) {
  // A loop of its own, because the next one returns at the first vault that fails and would leave
  // the rest unnoted.
  for (const model::Vault& vault : listing) seen::NoteVault(vault.UUID, vault.ContentVersion, vault.AttrVersion);
  for (const model::Vault& vault : listing) {
    const auto versions = overview.VersionsForVault(vault.UUID);
    // One vault that is unknown or outdated refuses the whole listing, not just its own entry.
    if (!versions) return lookup.Miss(kReadableVaults.NotInOverview, vault.UUID);
    if (!isCurrent(vault, *versions)) return lookup.Miss(kReadableVaults.Outdated, vault.UUID);
    debug("ReadableVaults: cache hit on vault {}", vault.UUID);
  }
  // The loop above checks only the vaults that are there. If the overview names A and B and the
  // listing holds a current A alone, this step is what refuses it.
  if (const model::UserVaultVersions* unlisted = findUnlisted(overview, listing)) {
    return lookup.Miss("ReadableVaults: overview vault {2} is missing from the cached listing - invalidating",
                       unlisted->UUID);
  }
  lookup.Hit(kReadableVaults.Hit, std::to_string(listing.size()));
  return listing;
}

// A record as the daemon names it: its kind's name, "/", and its ID.
std::string knownName(const seen::Known& record) {
  return fmt::format("{}/{}", seen::NameOf(record.Type), record.UUID);
}

// Nothing for a name of a kind that this program does not know, which a later one may have told the daemon of.
std::optional<seen::Known> knownOf(const daemon::KnownRecord& record) {
  // Splits at the first slash, so a later slash stays in the ID; a name without one is dropped.
  const size_t slash = record.Name.find('/');
  if (slash == std::string::npos) return std::nullopt;
  const std::optional<seen::Kind> kind = seen::KindNamed(std::string_view(record.Name).substr(0, slash));
  if (!kind) return std::nullopt;
  return seen::Known{.Type = *kind, .UUID = record.Name.substr(slash + 1), .Shown = record.Versions};
}

}  // namespace

void LearnKnown(daemon::Backend& daemon) {
  static std::once_flag learnt;
  // Runs once in the process, whichever backend comes first. A failure returns normally from the
  // callback, so it counts as that one run and is not tried again.
  std::call_once(learnt, [&] {
    const Result<std::string> packed = daemon.Known();
    Result<std::vector<daemon::KnownRecord>> records =
        packed ? daemon::UnpackKnown(*packed) : Result<std::vector<daemon::KnownRecord>>(packed.error());
    if (!records)
      return log::Debug("LearnKnown: the daemon's known versions could not be read", {{"err", records.error()}});
    std::vector<seen::Known> known;
    known.reserve(records->size());
    for (const daemon::KnownRecord& record : *records) {
      if (std::optional<seen::Known> learnt = knownOf(record)) known.push_back(*std::move(learnt));
    }
    seen::Learn(known);
  });
}

// Sends the daemon what has been seen and not yet reported. With nothing to report the daemon is
// not called.
void TellKnown(daemon::Backend& daemon) {
  const std::vector<seen::Known> untold = seen::Untold();
  if (untold.empty()) return;
  std::vector<daemon::KnownRecord> records;
  records.reserve(untold.size());
  // A name beyond what the daemon takes would have it refuse the whole list, this time and every time after.
  for (const seen::Known& record : untold) {
    std::string name = knownName(record);
    if (name.size() <= daemon::kMaxKnownName) records.push_back({std::move(name), record.Shown});
  }
  if (const Status told = daemon.Raise(daemon::PackKnown(records)); !told) {
    // Returning before Told leaves the records untold, so that a later call sends them again.
    return log::Debug("TellKnown: the daemon could not be told the versions seen", {{"err", told.error()}});
  }
  // Covers the records skipped for their long names too, which keeps them from coming back on each
  // call.
  seen::Told(untold);
}

// A vault that this process deleted keeps no copy, nor do the listings that show it: they could only be refused.
void Cache::TellKnown() {
  for (const std::string& vaultUUID : seen::Forgotten(seen::Kind::kVault)) {
    // The item listing is read before the loop below removes it, because it is where the IDs of
    // the stored items come from. If it is absent or does not decode, the item records are left
    // alone and only the fixed names are removed.
    if (const Result<std::string> stored = get(vaultKey(vaultUUID, "overview")); stored && !stored->empty()) {
      model::VaultItemsResponse listing;
      if (json::DecodeInto(*stored, listing)) {
        for (const model::VaultItem& item : listing.Items) Ignore(remove(vaultKey(vaultUUID, "items/") + item.UUID));
      }
    }
    for (const std::string_view name : {"vault", "opened", "overview", "versions"}) {
      Ignore(remove(vaultKey(vaultUUID, name)));
    }
    Ignore(remove(vaultsKey()));
  }
  // The qualified name picks the free function; plain TellKnown would look for this method. It
  // comes last, after the deleted vaults' copies have gone.
  cache::TellKnown(*backend_);
}

Cache::Cache(std::unique_ptr<daemon::Backend> backend, OverviewPtr overview, std::string userUUID)
    : backend_(std::move(backend)), overview_(std::move(overview)), userUUID_(std::move(userUUID)) {}

OverviewPtr Cache::AccountOverview() const {
  static constexpr Messages kOverview = {.Hit = "AccountOverview: cache hit on account"};
  // Nothing is read: the overview was given at construction, and callers must allow for null.
  Lookup(kOverview).Hit(kOverview.Hit);
  return overview_;
}

std::optional<model::EncryptedKeysets> Cache::EncryptedKeysets() {
  return currentKeysetsCopy<model::EncryptedKeysets>(kKeysets, overview_, [&] { return get(keysetsKey()); });
}

// Applies the rule of EncryptedKeysets to a copy that the caller already holds, such as one read
// by a Peek, and reads nothing.
bool Cache::IsCurrent(const model::EncryptedKeysets& copy) {
  const Lookup lookup(kKeysets);
  return lookup.HasOverview(overview_) && lookup.Judge(static_cast<uint32_t>(copy.Version) >= overview_->KeysetVersion);
}

std::optional<model::Vault> Cache::Vault(std::string_view vaultUUID) {
  return currentVaultCopy<model::Vault>(
      kVault, vaultUUID, overview_, [&] { return get(vaultKey(vaultUUID, "vault")); },
      [](const model::Vault& vault) { seen::NoteVault(vault.UUID, vault.ContentVersion, vault.AttrVersion); });
}

std::optional<model::Vault> Cache::Vault(std::string_view vaultUUID, model::Vault copy) {
  // Noted first, so that the copy's versions count even when there is no overview or the copy is
  // refused.
  seen::NoteVault(copy.UUID, copy.ContentVersion, copy.AttrVersion);
  const Lookup lookup(kVault, vaultUUID);
  const auto versions = lookup.VersionsIn(overview_);
  if (!versions || !lookup.Judge(isCurrent(copy, *versions))) return std::nullopt;
  return copy;
}

std::optional<model::VaultItemsResponse> Cache::VaultItems(std::string_view vaultUUID) {
  const Lookup lookup(kVaultItems, vaultUUID);
  if (!lookup.HasOverview(overview_)) return noteUnjudged(vaultUUID);
  const auto versions = lookup.VersionsIn(overview_);
  if (!versions) return std::nullopt;
  auto listing = lookup.Load<model::VaultItemsResponse>(get(vaultKey(vaultUUID, "overview")));
  // An empty listing is judged but not noted, as nothing in it ties it to this vault.
  if (listing && !listing->Items.empty()) seen::NoteContent(vaultUUID, listing->ContentVersion);
  if (listing && !lookup.Judge(isCurrentListing(vaultUUID, listing->ContentVersion, *versions))) listing.reset();
  return listing;
}

// Streams the stored listing to take in groups of at most share records, sparing the decoded
// listing as a whole. With a share of 2, five records arrive as 2, 2 and 1. Groups are handed out
// before the listing is judged, so the caller must discard everything it took when the result is
// false. The records are views that must not be kept after the call.
bool Cache::EachVaultItem(std::string_view vaultUUID, size_t share,
                          const std::function<Status(std::span<const std::string_view>)>& take) {
  const Lookup lookup(kVaultItems, vaultUUID);
  if (!lookup.HasOverview(overview_)) {
    noteUnjudged(vaultUUID);
    return false;
  }
  const auto versions = lookup.VersionsIn(overview_);
  if (!versions) return false;
  const std::string stored = get(vaultKey(vaultUUID, "overview")).value_or("");
  if (stored.empty()) {
    lookup.Miss(kVaultItems.Absent);
    return false;
  }
  std::vector<std::string_view> records;
  const auto give = [&] {
    Status given = take(records);
    records.clear();
    return given;
  };
  // Remembers that there was an item at all, which records cannot tell once give has cleared it.
  bool listed = false;
  model::VaultItemsStream listing{.Listed = {[&](std::string_view record) {
                                    listed = true;
                                    records.push_back(record);
                                    return records.size() < share ? Status() : give();
                                  }}};
  Status read = json::DecodeInto(stored, listing);
  // Hands over the last group, which stayed below the share and so was not given during the
  // decoding.
  if (read && !records.empty()) read = give();
  if (!read) {
    log::Warn(fmt::format("VaultItems: failed to read cached vault items of vault {}: {}", vaultUUID, read.error()));
    return false;
  }
  if (listed) seen::NoteContent(vaultUUID, listing.ContentVersion);
  // Judged last, because the content version is certain only when the whole text has been read.
  return lookup.Judge(isCurrentListing(vaultUUID, listing.ContentVersion, *versions));
}

std::optional<model::VaultItemResponse> Cache::Item(std::string_view vaultUUID, std::string_view itemUUID) {
  const Lookup lookup(kItem, vaultUUID, itemUUID);
  const bool judged = lookup.HasOverview(overview_);
  // Read even when there is no overview, since the item's content version is to be noted in any
  // case.
  auto item = lookup.Load<model::VaultItemResponse>(get(vaultKey(vaultUUID, "items/").append(itemUUID)));
  if (item) seen::NoteContent(vaultUUID, item->ContentVersion);
  if (!judged) return noteUnjudged(vaultUUID);
  // isItemStale uses the overview without testing it, so this must stay behind the check of
  // judged.
  if (item && !lookup.Judge(!isItemStale(vaultUUID, *item))) item.reset();
  return item;
}

std::optional<model::OpenedCopy> Cache::OpenedKeysets() {
  return currentKeysetsCopy<model::OpenedCopy>(kOpenedKeysets, overview_,
                                               [&] { return get(openedKeysetsKeyOf(userUUID_)); });
}

std::optional<model::OpenedCopy> Cache::OpenedVault(std::string_view vaultUUID) {
  // No note is passed, so without an overview the opened copy is not even read.
  return currentVaultCopy<model::OpenedCopy>(kOpenedVault, vaultUUID, overview_,
                                             [&] { return get(vaultKey(vaultUUID, "opened")); });
}

std::optional<std::vector<model::Vault>> Cache::ReadableVaults() {
  const Lookup lookup(kReadableVaults);
  const bool judged = lookup.HasOverview(overview_);
  auto listing = lookup.Load<std::vector<model::Vault>>(get(vaultsKey()));
  if (!listing) return std::nullopt;
  // The vaults' versions are recorded although the listing itself is withheld.
  if (!judged) return noteUnjudged(*listing);
  return judgeListing(lookup, *overview_, *std::move(listing));
}

// Judges a listing that the caller already holds by the same rules, without reading the stored
// one.
std::optional<std::vector<model::Vault>> Cache::ReadableVaults(std::vector<model::Vault> copy) {
  const Lookup lookup(kReadableVaults);
  if (!lookup.HasOverview(overview_)) return noteUnjudged(copy);
  return judgeListing(lookup, *overview_, std::move(copy));
}

void Cache::SetEncryptedKeysets(const model::EncryptedKeysets& keysets) {
  const Status stored = set(keysetsKey(), json::Encode(keysets));
  if (!stored) return log::Warn(fmt::format("SetEncryptedKeysets: Failed to cache keyset: {}", stored.error()));
  debug("SetEncryptedKeysets: Successfully cached keyset");
}

void Cache::SetOpenedKeysets(const model::OpenedCopy& copy) {
  logStore(set(openedKeysetsKeyOf(userUUID_), json::Encode(copy)), "SetOpenedKeysets", "opened keysets");
}

void Cache::SetOpenedVault(const model::OpenedCopy& copy) {
  logStore(set(vaultKey(copy.UUID, "opened"), json::Encode(copy)), "SetOpenedVault", "opened vault " + copy.UUID);
}

void Cache::SetVault(const model::Vault& vault) {
  // The access version is part of judging a vault, and isCurrent passes over it when combined
  // access is missing. Such a vault is therefore not stored.
  if (!vault.CombinedAccess) {
    return debug("SetVault: Failed to cache vault {}: vault is missing required attributes for caching", vault.UUID);
  }
  logStore(set(vaultKey(vault.UUID, "vault"), json::Encode(vault)), "SetVault", "vault " + vault.UUID);
}

// Stores the listing and then its index, which listedVersions reads in place of the listing. The
// index is written only if the listing was, so a new index is not put beside an old listing.
void Cache::SetVaultItems(std::string_view vaultUUID, const model::VaultItemsResponse& items) {
  Status stored = set(vaultKey(vaultUUID, "overview"), json::Encode(items));
  if (stored) stored = set(vaultKey(vaultUUID, "versions"), VersionIndex::Pack(items));
  logStore(stored, "SetVaultItems", fmt::format("vault items of vault {}", vaultUUID));
  // Forgets the index remembered for this vault, or listedVersions would go on answering from the
  // one before this write. The lock is taken only after both writes, so it is not held while set
  // takes the other mutex.
  const std::lock_guard lock(versionsMutex_);
  versions_.erase(std::string(vaultUUID));
}

// The index is not touched here. Where it still lists the item's former version, isItemStale
// refuses the new copy until SetVaultItems runs.
void Cache::SetItem(std::string_view vaultUUID, const model::VaultItemResponse& item) {
  logStore(set(vaultKey(vaultUUID, "items/" + item.Item.UUID), json::Encode(item)), "SetItem",
           fmt::format("item {} of vault {}", item.Item.UUID, vaultUUID));
}

void Cache::DropItem(std::string_view vaultUUID, std::string_view itemUUID) {
  const Result<bool> removed = remove(vaultKey(vaultUUID, "items/").append(itemUUID));
  if (!removed)
    log::Warn(fmt::format("DropItem: Failed to drop item {} of vault {}: {}", itemUUID, vaultUUID, removed.error()));
}

// Stores each vault on its own and then the listing of those whose items may be viewed.
void Cache::SetAllVaults(const std::vector<model::Vault>& vaults) {
  const uint64_t viewItems = model::VaultPermissionBits(model::permission::kViewItems);
  std::vector<model::Vault> readable;
  for (const model::Vault& vault : vaults) {
    if (!isExpectedType(vault.Type)) {
      debug("SetAllVaults: vault {} has unexpected type {}", vault.UUID, Quote(vault.Type));
    }
    if (!vault.CombinedAccess) {
      // Vaults before this one have been stored singly by now, but the listing is not written, so
      // it never leaves out a vault for want of access data.
      return log::Warn(fmt::format(
          "SetAllVaults: Failed to cache vault {}: vault is missing required attributes for caching", vault.UUID));
    }
    SetVault(vault);
    // Every bit of the permission must be set: if it were 6, an ACL of 2 would not do.
    if ((vault.CombinedAccess->ACL & viewItems) == viewItems) readable.push_back(vault);
  }
  // "null" is not an empty text, so Load does not mistake an account without readable vaults for
  // an absent copy.
  const Status stored = set(vaultsKey(), readable.empty() ? "null" : json::Encode(readable));
  logStore(stored, "SetAllVaults", stored ? "all vaults" : "vaults");
}

// Removing the keysets through remove also marks their key as written, which makes IsCurrentAhead
// and Prime refuse any copy of them read earlier.
void Cache::Cleanup() {
  {
    // Primed copies were read before the clean-up and would otherwise still be served by get after
    // the daemon dropped its own.
    const std::lock_guard lock(primedMutex_);
    primed_.clear();
  }
  // The listing's key is a prefix of the keys of all the user's vaults.
  if (backend_->KeepAll({keysetsKey(), vaultsKey()}).value_or(false)) Ignore(remove(keysetsKey()));
}

bool Cache::IsCurrentAhead(const model::EncryptedKeysets& copy) {
  {
    // A copy read before the clean-up removed the daemon's, or before this process wrote another.
    const std::lock_guard lock(primedMutex_);
    // Both set and remove add to written_, so either one rules out the copy. The lock ends with
    // this block, before the judging.
    if (written_.contains(keysetsKey())) return false;
  }
  return IsCurrent(copy);
}

void Cache::Prime(Prefetched copies) {
  const std::lock_guard lock(primedMutex_);
  // What this process has written since is newer.
  while (!copies.empty()) {
    // Moves whole nodes, so the stored texts are not copied. A key that is already primed keeps
    // its present copy, as insert does not replace.
    auto copy = copies.extract(copies.begin());
    if (!written_.contains(copy.key())) primed_.insert(std::move(copy));
  }
}

Result<std::string> Cache::get(std::string_view key) {
  {
    const std::lock_guard lock(primedMutex_);
    // A primed copy is served once: it is taken out of the map and moved to the caller, and the
    // next read of that key goes to the daemon.
    if (const auto found = primed_.find(key); found != primed_.end()) return std::move(primed_.extract(found).mapped());
  }
  // The lock is released by now, so a slow daemon does not hold up other threads.
  return backend_->Get(key);
}

Status Cache::set(std::string_view key, std::string_view data) {
  // Comes before the write, so that no read can find the old primed copy once the daemon has the
  // new one. The key counts as written even if the write then fails.
  forget(key);
  return backend_->Set(key, data);
}

Result<bool> Cache::remove(std::string_view key) {
  forget(key);
  return backend_->Remove(key);
}

void Cache::forget(std::string_view key) {
  // Both changes happen under one lock. Otherwise Prime could put an old copy back between the
  // erasure and the mark.
  const std::lock_guard lock(primedMutex_);
  if (const auto found = primed_.find(key); found != primed_.end()) primed_.erase(found);
  written_.emplace(key);
}

std::string Cache::keysetsKey() const { return keysetsKeyOf(userUUID_); }

std::string Cache::vaultsKey() const { return vaultsKeyOf(userUUID_); }

std::string Cache::vaultKey(std::string_view vaultUUID, std::string_view name) const {
  return vaultKeyOf(userUUID_, vaultUUID, name);
}

// Without an overview no copy is used, yet what each shows of its vault still counts, so that a reply older than the
// daemon's copy is refused. An item listing shows its vault only by items that the vault's key seals, as the gate
// judged them: an empty one may be another vault's (velmo/request/object.h). A write keeps the vault's own record and
// its listing current, so both are read. A record names its vault, and one filed under another's key counts for its
// own, as when it is judged.
std::nullopt_t Cache::noteUnjudged(std::string_view vaultUUID) {
  const std::string index = get(vaultKey(vaultUUID, "versions")).value_or("");
  // The index stands in for the item listing: it holds the same content version and shows whether
  // there are items, at far less cost to read.
  if (const Result<VersionIndex> versions = VersionIndex::Unpack(index); versions && !versions->Items.empty()) {
    seen::NoteContent(vaultUUID, versions->ContentVersion);
  }
  const std::string stored = get(vaultKey(vaultUUID, "vault")).value_or("");
  if (const Result<model::Vault> vault = json::Decode<model::Vault>(stored); vault && !stored.empty()) {
    seen::NoteVault(vault->UUID, vault->ContentVersion, vault->AttrVersion);
  }
  return std::nullopt;
}

std::nullopt_t Cache::noteUnjudged(const std::vector<model::Vault>& listing) {
  for (const model::Vault& vault : listing) {
    seen::NoteVault(vault.UUID, vault.ContentVersion, vault.AttrVersion);
    // Each vault's own record and index may be further on than the listing, so they are read as
    // well, at two reads a vault.
    noteUnjudged(vault.UUID);
  }
  return std::nullopt;
}

// Needs a non-null overview. The item's own version decides where a current index lists it, and
// the vault's content version decides otherwise.
bool Cache::isItemStale(std::string_view vaultUUID, const model::VaultItemResponse& cached) {
  if (const auto listed = listedVersions(vaultUUID)) {
    debug("Item: VaultItems cache hit for vault {} - validating staleness using item version", vaultUUID);
    const auto found = listed->find(cached.Item.UUID);
    // Only an equal version will do: with 4 listed, a cached 3 and a cached 5 are both stale. An
    // item that the index lacks goes on to the test below.
    if (found != listed->end()) return found->second != cached.Item.ItemVersion;
  }
  debug(
      "Item: VaultItem cache miss for vault {}, falling back to comparing vault content version instead of item "
      "version for Item cache staleness check",
      vaultUUID);
  const auto versions = overview_->VersionsForVault(vaultUUID);
  // Stricter than the item test, since a change to any other item raises the vault's content
  // version too. An item cached at content 11 is stale at 12, even if it did not change itself.
  return !versions || versions->ContentVersion != cached.ContentVersion ||
         isBelowKnown(vaultUUID, cached.ContentVersion);
}

// Gives the item versions of a vault from its index, or null if there is no current one. The
// shared pointer lets a caller go on using the map after the lock is released, even if
// SetVaultItems erases the entry meanwhile.
std::shared_ptr<const Cache::ItemVersions> Cache::listedVersions(std::string_view vaultUUID) {
  // Held while get takes primedMutex_, so no code may take the two in the opposite order.
  const std::lock_guard lock(versionsMutex_);
  // The entry is made before the index is read, so a null result is remembered too. A vault
  // without a current index is not looked up again until SetVaultItems erases its entry.
  const auto [entry, first] = versions_.try_emplace(std::string(vaultUUID));
  if (!first) return entry->second;

  const Lookup lookup(kVaultItems, vaultUUID);
  const auto versions = lookup.VersionsIn(overview_);
  if (!versions) return nullptr;
  auto index = lookup.Load<VersionIndex>(get(vaultKey(vaultUUID, "versions")), VersionIndex::Unpack);
  // As with the listing, an index without items is not noted for the vault.
  if (index && !index->Items.empty()) seen::NoteContent(vaultUUID, index->ContentVersion);
  if (index && lookup.Judge(isCurrentListing(vaultUUID, index->ContentVersion, *versions))) {
    entry->second = std::make_shared<ItemVersions>(std::move(index->Items));
  }
  return entry->second;
}

// A failed connection is not reported: connection_ stays empty and each read then finds nothing.
Peek::Peek(std::string_view userUUID) : userUUID_(userUUID) {
  if (auto connection = daemon::NewRPCBackend()) connection_ = *std::move(connection);
  if (connection_) LearnKnown(*connection_);
}

Peek::~Peek() = default;

// Gives whatever is stored, however old, as there is no overview here to judge it by. A missing
// connection, a failed read and a text that does not decode all look the same: no value. The
// methods of Cache that take a copy are there to judge it.
template <class T>
std::optional<T> Peek::read(const std::string& key) {
  if (!connection_) return std::nullopt;
  const std::string stored = connection_->Get(key).value_or("");
  if (stored.empty()) return std::nullopt;
  Result<T> decoded = json::Decode<T>(stored);
  if (!decoded) return std::nullopt;
  return *std::move(decoded);
}

std::optional<model::EncryptedKeysets> Peek::EncryptedKeysets() {
  return read<model::EncryptedKeysets>(keysetsKeyOf(userUUID_));
}

std::optional<std::vector<model::Vault>> Peek::ReadableVaults() {
  return read<std::vector<model::Vault>>(vaultsKeyOf(userUUID_));
}

std::optional<model::Vault> Peek::Vault(std::string_view vaultUUID) {
  return read<model::Vault>(vaultKeyOf(userUUID_, vaultUUID, "vault"));
}

std::optional<model::OpenedCopy> Peek::OpenedKeysets() {
  return read<model::OpenedCopy>(openedKeysetsKeyOf(userUUID_));
}

std::optional<model::OpenedCopy> Peek::OpenedVault(std::string_view vaultUUID) {
  return read<model::OpenedCopy>(vaultKeyOf(userUUID_, vaultUUID, "opened"));
}

// Reads a record once and keeps its raw text for TakePrefetched. The pointer leads into the map
// and stays good while more records are added, but not once they have been taken away.
const std::string* Peek::keep(std::string key) {
  if (!connection_) return nullptr;
  if (const auto kept = prefetched_.find(key); kept != prefetched_.end()) return &kept->second;
  std::string stored = connection_->Get(key).value_or("");
  // An absent record is not kept, so a Cache primed with these records asks the daemon for it
  // itself.
  if (stored.empty()) return nullptr;
  return &prefetched_.emplace(std::move(key), std::move(stored)).first->second;
}

const std::string* Peek::VaultItems(std::string_view vaultUUID) {
  // Kept for its effect alone: the Cache looks at the index when it judges single items or has no
  // overview, and then finds it primed.
  keep(vaultKeyOf(userUUID_, vaultUUID, "versions"));
  return keep(vaultKeyOf(userUUID_, vaultUUID, "overview"));
}

void Peek::Item(std::string_view vaultUUID, std::string_view itemUUID) {
  // isItemStale consults the index for each item, so it is fetched along with the item itself.
  keep(vaultKeyOf(userUUID_, vaultUUID, "versions"));
  keep(vaultKeyOf(userUUID_, vaultUUID, "items/").append(itemUUID));
}

// Leaves an empty map behind, so the records are handed over once, and later reads start a new
// set.
Prefetched Peek::TakePrefetched() { return std::exchange(prefetched_, {}); }

}  // namespace qx::cache
