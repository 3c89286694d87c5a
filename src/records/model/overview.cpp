/*
 * Finds a vault's versions by scanning the list, returning a copy of the first match or nothing.
 */
#include "records/model/overview.h"

namespace qx::model {

std::optional<UserVaultVersions> AccountOverview::VersionsForVault(std::string_view vaultUUID) const {
  for (const UserVaultVersions& versions : Vaults) {
    if (versions.UUID == vaultUUID) return versions;
  }
  return std::nullopt;
}

}  // namespace qx::model
