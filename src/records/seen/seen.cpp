/*
 * Keeps two sets of versions for each record, Seen and Told, in one table for the process. Both
 * change only by a maximum per counter, so no order of calls can lower a version. Note and Forget
 * raise Seen, Told raises Told, and Learn raises both; Untold lists the records where Seen is
 * ahead. The mutex is not recursive, so a function that holds it calls the unlocked helpers, never
 * another public function.
 */
#include "records/seen/seen.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "records/model/overview.h"

namespace qx::seen {
namespace {

// With std::equal_to<>, lets find take a string_view without building a string. Equal text hashes
// alike as string and as string_view.
struct IDHash {
  using is_transparent = void;
  size_t operator()(std::string_view uuid) const { return std::hash<std::string_view>()(uuid); }
};

struct Entry {
  Versions Seen = {};
  Versions Told = {};  // what the cache daemon is known to hold
};

using ByID = std::unordered_map<std::string, Entry, IDHash, std::equal_to<>>;

// Hashed, as every overview notes each vault of the account, and a command looks up few.
struct Table {
  std::mutex Mutex;
  std::array<ByID, kKinds> ByKind;
  std::array<std::vector<std::string>, kKinds> Forgotten;  // few, so that a cache finds them without a walk
};

// Never destroyed, as background work may still note a record while the process ends.
Table& table() {
  static auto& known = *new Table;
  return known;
}

// kAll, kNames and the table's arrays share one order, so a new kind needs its place in both lists
// and a higher kKinds.
constexpr std::array<Kind, kKinds> kAll = {Kind::kVault, Kind::kUser, Kind::kGroup, Kind::kEnvironment};
constexpr std::array<std::string_view, kKinds> kNames = {"vault", "user", "group", "environment"};

// Kind values are characters, not positions, so the place is looked up: kGroup gives 2, which
// kNames calls "group".
size_t indexOf(Kind kind) { return static_cast<size_t>(std::ranges::find(kAll, kind) - kAll.begin()); }

// Call with the mutex held, and keep the reference no longer than the lock. An unknown record is
// added with zero versions, so pure lookups use find instead.
Entry& entryOf(Table& known, Kind kind, std::string_view uuid) {
  ByID& records = known.ByKind[indexOf(kind)];
  auto found = records.find(uuid);
  if (found == records.end()) found = records.emplace(std::string(uuid), Entry()).first;
  return found->second;
}

// Each counter rises alone: {5, 3} shown {4, 7} becomes {5, 7}.
void raise(Versions& known, const Versions& shown) {
  for (size_t at = 0; at < known.size(); ++at) known[at] = std::max(known[at], shown[at]);
}

// One higher counter is enough: {5, 2} is above {6, 1}, as 2 exceeds 1.
bool isAbove(const Versions& seen, const Versions& told) {
  for (size_t at = 0; at < seen.size(); ++at) {
    if (seen[at] > told[at]) return true;
  }
  return false;
}

}  // namespace

std::string_view NameOf(Kind kind) { return kNames[indexOf(kind)]; }

std::optional<Kind> KindNamed(std::string_view name) {
  const auto found = std::ranges::find(kNames, name);
  if (found == kNames.end()) return std::nullopt;
  return kAll[static_cast<size_t>(found - kNames.begin())];
}

void Note(Kind kind, std::string_view uuid, Versions versions) {
  // An empty ID names no record; without this, all such records would share one entry.
  if (uuid.empty()) return;
  Table& known = table();
  const std::lock_guard lock(known.Mutex);
  raise(entryOf(known, kind, uuid).Seen, versions);
}

std::optional<Versions> VersionsOf(Kind kind, std::string_view uuid) {
  Table& known = table();
  const std::lock_guard lock(known.Mutex);
  const ByID& records = known.ByKind[indexOf(kind)];
  // Does not add an entry, so asking about a record never makes it look seen.
  const auto found = records.find(uuid);
  if (found == records.end()) return std::nullopt;
  return found->second.Seen;
}

void Forget(Kind kind, std::string_view uuid) {
  if (uuid.empty()) return;
  Table& known = table();
  const std::lock_guard lock(known.Mutex);
  // Both counters go to the maximum, so no later Note can change them.
  raise(entryOf(known, kind, uuid).Seen, Versions{kDeleted, kDeleted});
  // Filled only here, so a deletion learnt from the daemon is not listed.
  known.Forgotten[indexOf(kind)].emplace_back(uuid);
}

std::vector<std::string> Forgotten(Kind kind) {
  Table& known = table();
  const std::lock_guard lock(known.Mutex);
  return known.Forgotten[indexOf(kind)];
}

// The 0 leaves a known attribute version as it was: {5, 3} noted with content 6 becomes {6, 3}.
void NoteContent(std::string_view vaultUUID, uint32_t content) { Note(Kind::kVault, vaultUUID, {content, 0}); }

void NoteVault(std::string_view vaultUUID, uint32_t content, uint32_t attr) {
  Note(Kind::kVault, vaultUUID, {content, attr});
}

void NoteVaults(const std::vector<model::UserVaultVersions>& vaults) {
  Table& known = table();
  const std::lock_guard lock(known.Mutex);
  known.ByKind[indexOf(Kind::kVault)].reserve(vaults.size());
  for (const model::UserVaultVersions& vault : vaults) {
    if (vault.UUID.empty()) continue;
    // Works on the entry directly, as Note would lock the mutex again.
    raise(entryOf(known, Kind::kVault, vault.UUID).Seen, {vault.ContentVersion, vault.AttrVersion});
  }
}

std::optional<VaultVersions> Of(std::string_view vaultUUID) {
  const std::optional<Versions> versions = VersionsOf(Kind::kVault, vaultUUID);
  if (!versions) return std::nullopt;
  return VaultVersions{.Content = (*versions)[0], .Attr = (*versions)[1]};
}

std::optional<Versions> HeldByDaemon(Kind kind, std::string_view uuid) {
  Table& known = table();
  const std::lock_guard lock(known.Mutex);
  const ByID& records = known.ByKind[indexOf(kind)];
  const auto found = records.find(uuid);
  // Note creates entries with Told at zero, so zeros mean that the daemon is not known to hold
  // anything.
  if (found == records.end() || found->second.Told == Versions()) return std::nullopt;
  return found->second.Told;
}

std::optional<VaultVersions> HeldByDaemon(std::string_view vaultUUID) {
  const std::optional<Versions> versions = HeldByDaemon(Kind::kVault, vaultUUID);
  if (!versions) return std::nullopt;
  return VaultVersions{.Content = (*versions)[0], .Attr = (*versions)[1]};
}

// The second counter stays 0 for these kinds until Forget raises it.
void Note(Kind kind, std::string_view uuid, uint32_t version) { Note(kind, uuid, Versions{version, 0}); }

std::optional<uint32_t> Of(Kind kind, std::string_view uuid) {
  const std::optional<Versions> versions = VersionsOf(kind, uuid);
  if (!versions) return std::nullopt;
  return (*versions)[0];
}

void Learn(const std::vector<Known>& learnt) {
  Table& known = table();
  const std::lock_guard lock(known.Mutex);
  for (const Known& record : learnt) {
    if (record.UUID.empty()) continue;
    Entry& entry = entryOf(known, record.Type, record.UUID);
    raise(entry.Seen, record.Shown);
    // Raised along with Seen, so that Untold does not send the daemon its own news.
    raise(entry.Told, record.Shown);
  }
}

std::vector<Known> Untold() {
  Table& known = table();
  const std::lock_guard lock(known.Mutex);
  std::vector<Known> untold;
  for (size_t kind = 0; kind < kKinds; ++kind) {
    for (const auto& [uuid, entry] : known.ByKind[kind]) {
      // Copies the versions as they stand now, for Told to confirm later. A record noted only with
      // zeros is never listed.
      if (isAbove(entry.Seen, entry.Told)) untold.push_back({kAll[kind], uuid, entry.Seen});
    }
  }
  return untold;
}

void Told(const std::vector<Known>& told) {
  Table& known = table();
  const std::lock_guard lock(known.Mutex);
  // Raises to what was sent, not to the current Seen. If {5, 2} was sent and Seen has since
  // reached {6, 2}, the next Untold lists the record again.
  for (const Known& record : told) raise(entryOf(known, record.Type, record.UUID).Told, record.Shown);
}

}  // namespace qx::seen
