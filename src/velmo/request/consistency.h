#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/time/time.h"

namespace qx::model {
struct AccountOverview;
struct UpdateVaultItemsResponse;
}  // namespace qx::model

// Service accounts read from a replica that may lag. So that they still see their own writes, every process notes its
// writes for 30 seconds in two files of the session directory. Trouble with those files never fails a command.
namespace qx::request {

inline constexpr std::string_view kDataConsistencyHeader = "QX-Data-Consistency";
inline constexpr std::string_view kEventualConsistency = "eventual";
inline constexpr std::string_view kRetryReasonHeader = "QX-Retry-Reason";

// Turns replica reads and the noting of writes on for the process, before its requests start. Empty turns them off.
void EnableReadReplica(std::string_view accountUUID);

// Which of the account's recent writes a read has to see.
class Freshness {
 public:
  // The overview and the keysets: the replica will always do.
  static Freshness Any() { return Freshness(Kind::kAny, {}); }
  // Vault records: from the primary after a vault write.
  static Freshness Vaults() { return Freshness(Kind::kVaults, {}); }
  // A batch of items: the same, and asked again while the reply is older than an item write.
  static Freshness ItemBatch(std::string_view vaultUUID) { return Freshness(Kind::kItemBatch, vaultUUID); }
  // One item, or a vault's listing: as a batch, but from the primary after an item write too.
  static Freshness Items(std::string_view vaultUUID) { return Freshness(Kind::kItems, vaultUUID); }

  bool ShouldUseReadReplica(time::Time now) const;
  bool IsConsistentWithLocalData(uint32_t contentVersion, time::Time now) const;

 private:
  enum class Kind { kAny, kVaults, kItemBatch, kItems };
  Freshness(Kind kind, std::string_view vaultUUID) : kind_(kind), vaultUUID_(vaultUUID) {}

  Kind kind_;
  std::string vaultUUID_;
};

// The versions of a vault below which no record of it may go: the highest that this process has seen of it in any
// record (records/seen/seen.h), and for one item also, with replica reads, those noted in the files.
struct KnownVersions {
  uint32_t Content = 0;
  uint32_t Attr = 0;
  uint32_t ItemContent = 0;  // what an item's reply must show as the vault's content version
};
std::optional<KnownVersions> KnownVersionsOfVault(std::string_view vaultUUID);

// To be called with every account overview that the service sends. Any other record is noted as the gate takes it.
void NoteOverview(const model::AccountOverview& overview);

// To be called after every successful write of items, or of a vault. The gate has noted the reply's version already;
// these note it for the other processes of the account.
void HandleEventualConsistencyWriteForItem(std::string_view vaultUUID, const model::UpdateVaultItemsResponse& reply);
void HandleEventualConsistencyWriteForVault();

}  // namespace qx::request
