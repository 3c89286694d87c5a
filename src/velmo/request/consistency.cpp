/*
 * Decides whether a read may go to the lagging replica and whether its reply is new enough, from
 * short-lived notes of writes shared between processes in files. Writers add notes through record,
 * under a lock; readers filter them by age and account. With no replica account set, nothing is
 * noted and reads stay on the primary. Versions that this process has seen itself are kept apart,
 * in seen, and are joined with the notes only in KnownVersionsOfVault.
 */
#include "velmo/request/consistency.h"

#include <algorithm>
#include <vector>

#include "base/json/record.h"
#include "base/log/log.h"
#include "base/os/path.h"
#include "core/safety/safety.h"
#include "records/model/item.h"
#include "records/model/overview.h"
#include "records/seen/seen.h"
#include "state/sessionfile/sessionfile.h"

namespace qx::request {
namespace {

// A note exactly 30 seconds old still counts; only an older one is stale.
constexpr time::Duration kWriteMemory = 30s;

// Holds no vault ID, so a write to any vault sends the account's vault reads to the primary.
struct VaultWrite {
  static constexpr std::string_view kFile = ".vault_versions";

  std::string AccountID;
  time::Time CreatedAt;

  static void Describe(auto& self, auto& field) {
    field("account_id", self.AccountID);
    field("entry_created_at", self.CreatedAt);
  }
};

struct ItemWrite : VaultWrite {
  // Hides the base's kFile, so the templates below pick the file by the type of note.
  static constexpr std::string_view kFile = ".item_versions";

  std::string ItemID;
  std::string VaultID;
  uint32_t VaultVersion = 0;

  static void Describe(auto& self, auto& field) {
    field("item_id", self.ItemID);
    field("vault_id", self.VaultID);
    field("vault_version", self.VaultVersion);
    // The qualified call adds the base's fields; an unqualified one would find this function
    // again.
    VaultWrite::Describe(self, field);
  }
};

// Empty while replica reads are off.
std::string& replicaAccount() {
  static std::string accountUUID;
  return accountUUID;
}

// The file is newest first, so everything from the first stale entry on is dropped.
template <class Write>
Result<std::vector<Write>> readRecentWrites(std::string_view directory, time::Time now) {
  // A file that does not exist yet reads as an empty list, while any other failure to read is
  // returned.
  const Result<std::string> text = safety::ReadFile(path::Join(directory, Write::kFile), sessionfile::kMaxFileSize);
  if (!text.ok() && !os::IsNotExist(text.error())) return text.error();
  // Text that does not decode also counts as no notes, so the next record replaces it.
  std::vector<Write> writes = json::Decode<std::vector<Write>>(text.value_or("[]")).value_or({});
  const auto isStale = [&](const Write& write) { return now - write.CreatedAt > kWriteMemory; };
  // With ages of 5, 20, 40 and 50 seconds, the search stops at 40 and the last two go.
  writes.erase(std::find_if(writes.begin(), writes.end(), isStale), writes.end());
  return writes;
}

template <class Write>
std::vector<Write> ownRecentWrites(time::Time now) {
  const Result<std::string> directory = sessionfile::GetSessionDir();
  if (!directory.ok()) return {};
  // A failed read counts as no recent writes, which lets the replica be used instead of failing
  // the command.
  std::vector<Write> writes = readRecentWrites<Write>(*directory, now).value_or({});
  std::erase_if(writes, [](const Write& write) { return write.AccountID != replicaAccount(); });
  return writes;
}

template <class Write>
Status record(std::vector<Write> writes) {
  const Result<std::string> directory = sessionfile::GetSessionDir();
  // Without a session directory there is nowhere to note the write, and that counts as success.
  if (!directory.ok()) return {};
  const std::string file = path::Join(*directory, Write::kFile);

  // Held until the function returns, over both the read and the overwrite. Otherwise two processes
  // could read the same list and the later one would drop the other's note.
  const os::File lock = QX_TRY(safety::LockForUpdate(file));

  // Taken under the lock, so that time spent waiting for it cannot put this note before one
  // already written.
  const time::Time now = time::Time::Now();
  for (Write& write : writes) {
    write.AccountID = replicaAccount();
    write.CreatedAt = now;
  }
  // Reads the notes of all accounts, not just this one's, since the file is rewritten whole.
  const std::vector<Write> earlier = QX_TRY(readRecentWrites<Write>(*directory, now));
  // New notes go in front, which keeps the order that dropping stale notes relies on.
  writes.insert(writes.end(), earlier.begin(), earlier.end());
  return safety::OverwriteFile(file, json::Encode(writes, {.Indent = "  "}));
}

}  // namespace

void EnableReadReplica(std::string_view accountUUID) { replicaAccount() = accountUUID; }

bool Freshness::ShouldUseReadReplica(time::Time now) const {
  if (replicaAccount().empty()) return false;
  if (kind_ == Kind::kAny) return true;
  if (!ownRecentWrites<VaultWrite>(now).empty()) return false;
  // A batch gets past an item write and is checked by version afterwards; only kItems avoids the
  // replica for it.
  return kind_ != Kind::kItems || ownRecentWrites<ItemWrite>(now).empty();
}

bool Freshness::IsConsistentWithLocalData(uint32_t contentVersion, time::Time now) const {
  if (kind_ == Kind::kAny || kind_ == Kind::kVaults) return true;
  for (const ItemWrite& write : ownRecentWrites<ItemWrite>(now)) {
    // Notes of other vaults do not matter, and an equal version is new enough: against a note of
    // 12, a reply of 12 passes and one of 11 fails.
    if (write.VaultID != vaultUUID_ || contentVersion >= write.VaultVersion) continue;
    log::Warn(fmt::format("remote vault content version ({}) is lower than local version ({}) for item {} in vault {}",
                          contentVersion, write.VaultVersion, write.ItemID, write.VaultID));
    return false;
  }
  return true;
}

std::optional<KnownVersions> KnownVersionsOfVault(std::string_view vaultUUID) {
  // Stays empty when neither this process nor a note knows the vault, which differs from known
  // versions of 0.
  std::optional<KnownVersions> versions;
  if (const std::optional<seen::VaultVersions> seen = seen::Of(vaultUUID)) {
    versions = {.Content = seen->Content, .Attr = seen->Attr, .ItemContent = seen->Content};
  }
  if (replicaAccount().empty()) return versions;
  for (const ItemWrite& write : ownRecentWrites<ItemWrite>(time::Time::Now())) {
    if (write.VaultID != vaultUUID) continue;
    if (!versions) versions.emplace();
    // Only ItemContent is raised by a note. With 7 seen and 9 noted, Content stays 7 and
    // ItemContent becomes 9.
    versions->ItemContent = std::max(versions->ItemContent, write.VaultVersion);
  }
  return versions;
}

void NoteOverview(const model::AccountOverview& overview) { seen::NoteVaults(overview.Vaults); }

void HandleEventualConsistencyWriteForItem(std::string_view vaultUUID, const model::UpdateVaultItemsResponse& reply) {
  if (replicaAccount().empty() || reply.UpdatedItems.empty()) return;
  std::vector<ItemWrite> writes;
  for (const auto& [itemUUID, version] : reply.UpdatedItems) {
    // Each item is noted with the vault's content version from the reply, not its own version,
    // because replies are compared by the former.
    writes.push_back({.ItemID = itemUUID, .VaultID = std::string(vaultUUID), .VaultVersion = reply.ContentVersion});
  }
  if (!record(std::move(writes)).ok()) log::Warn("Unable to write local item version to disk.");
}

void HandleEventualConsistencyWriteForVault() {
  if (replicaAccount().empty()) return;
  // The note goes in blank; record fills in the account and the time.
  if (!record<VaultWrite>({VaultWrite()}).ok()) log::Warn("Unable to write local vault version data to disk.");
}

}  // namespace qx::request
