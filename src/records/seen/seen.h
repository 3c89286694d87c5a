#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx::model {
struct UserVaultVersions;
}

// What this process has seen of each vault: the highest content and attribute versions that any record of the vault
// has shown it, whatever brought the record in. The account overview, a vault record or a listing of vaults, an item
// listing, an item or a batch, a write's reply, and every copy read from the cache daemon, current or not, each note
// what they show. A record that shows less is older than one this process has seen, and the gate refuses it
// (velmo/request/object.h), with or without an overview.
//
// Nothing of it is stored: the daemon's copies carry what earlier commands saw. A replay of every record of a whole
// session, to a process that has seen nothing newer, is out of reach of this table, as of any client without state.
//
// Vault UUIDs are unique across accounts, so one table serves every account of the process. Safe from any thread.
namespace qx::seen {

struct VaultVersions {
  uint32_t Content = 0;
  uint32_t Attr = 0;
};

// Raise what is known of the vault to what a record of it shows; a version lower than the one known changes nothing.
void NoteContent(std::string_view vaultUUID, uint32_t content);
void NoteVault(std::string_view vaultUUID, uint32_t content, uint32_t attr);
// Those of an overview, under one lock.
void NoteVaults(const std::vector<model::UserVaultVersions>& vaults);

// Nothing while no record of the vault has been seen.
std::optional<VaultVersions> Of(std::string_view vaultUUID);

// Records beside vaults that carry one version each, held the same way: a person's or a group's record, and those of
// the account's listing, note theirs, and the SDK core an Environment's content version. The cache daemon keeps these
// too (Cache::KeepRecords), as it holds no copy of such a record, where the session that saw them uses it.
enum class Kind : char { kUser = 'u', kGroup = 'g', kEnvironment = 'e' };

struct Record {
  Kind Of = Kind::kUser;
  std::string UUID;
  uint32_t Version = 0;
};

void Note(Kind kind, std::string_view uuid, uint32_t version);
std::optional<uint32_t> Of(Kind kind, std::string_view uuid);
// Every record of the kinds above that has been seen, in no order.
std::vector<Record> Records();

}  // namespace qx::seen
