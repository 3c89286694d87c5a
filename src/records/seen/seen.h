#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx::model {
struct UserVaultVersions;
}

// What this process has seen of each record that carries versions: the highest that any record of it has shown,
// whatever brought the record in. For a vault, the account overview, a vault record or a listing of vaults, an item
// listing whose items the vault's key seals (an empty one names no vault), an item or a batch, a write's reply, and
// every copy read from the cache daemon, current or not, each note what they show. A record that shows less is older
// than one this process has seen, and the gate refuses it (velmo/request/object.h), with or without an overview.
//
// The cache daemon keeps what every command has told it of (daemon/known.h): a process learns that before it judges a
// record or a copy, and tells the daemon what it saw beyond it, so that an overview from before a change that an
// earlier command saw revives no copy older than that change. A replay of every record of a whole session, to a process
// whose daemon has seen nothing newer, is out of reach of this table, as of any client without state.
//
// IDs are unique across accounts, so one table serves every account of the process. Safe from any thread.
namespace qx::seen {

// The kinds of record whose versions only rise, each with a table of its own.
enum class Kind : char { kVault = 'v', kUser = 'u', kGroup = 'g', kEnvironment = 'e' };
inline constexpr size_t kKinds = 4;
// How the cache daemon names a kind, and back.
std::string_view NameOf(Kind kind);
std::optional<Kind> KindNamed(std::string_view name);

// Up to two counters of one record, each of which only rises: a vault's content and attribute versions, or the one
// version of the other kinds.
using Versions = std::array<uint32_t, 2>;

// Raises what is known of the record to what a record of it shows; a version lower than the one known changes nothing.
void Note(Kind kind, std::string_view uuid, Versions versions);
// Nothing while no record of it has been seen.
std::optional<Versions> VersionsOf(Kind kind, std::string_view uuid);

// What is known of a record that qx itself deleted: a version that no record reaches, so that every record of it,
// every copy and every listing or overview that shows it is older, and the daemon, which keeps the highest, keeps it.
inline constexpr uint32_t kDeleted = UINT32_MAX;
void Forget(Kind kind, std::string_view uuid);
// Those that this process forgot, in the order forgotten.
std::vector<std::string> Forgotten(Kind kind);

struct VaultVersions {
  uint32_t Content = 0;
  uint32_t Attr = 0;
};

// The vaults' own, in those terms.
void NoteContent(std::string_view vaultUUID, uint32_t content);
void NoteVault(std::string_view vaultUUID, uint32_t content, uint32_t attr);
// Those of an overview, under one lock.
void NoteVaults(const std::vector<model::UserVaultVersions>& vaults);
std::optional<VaultVersions> Of(std::string_view vaultUUID);

// Records beside vaults that carry one version each, held the same way: a person's or a group's record, and those of
// the account's listing, note theirs, and the SDK core an Environment's content version. The cache daemon knows them
// as it knows vaults, as it holds no copy of them.
void Note(Kind kind, std::string_view uuid, uint32_t version);
std::optional<uint32_t> Of(Kind kind, std::string_view uuid);

// One record as the cache daemon is told of it.
struct Known {
  Kind Type = Kind::kVault;
  std::string UUID;
  Versions Shown = {};
};

// What the cache daemon holds of the record, as far as this process knows: what it told this process, and what this
// process has told it. Nothing while neither has said anything of the record.
std::optional<Versions> HeldByDaemon(Kind kind, std::string_view uuid);
std::optional<VaultVersions> HeldByDaemon(std::string_view vaultUUID);

// What the daemon knows: noted, and counted as known to it.
void Learn(const std::vector<Known>& known);
// What this process has seen beyond what the daemon is known to know, and, once the daemon has taken it, marks it so.
std::vector<Known> Untold();
void Told(const std::vector<Known>& told);

}  // namespace qx::seen
