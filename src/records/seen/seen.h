#pragma once

#include <cstdint>
#include <optional>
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

// Of an object of one version, such as an Environment's content version, by its ID: raises what is known to the
// version that a record shows, and gives what was known before, 0 where nothing was.
uint64_t NoteObject(std::string_view uuid, uint64_t version);

}  // namespace qx::seen
