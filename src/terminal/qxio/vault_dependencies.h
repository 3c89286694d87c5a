#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "records/model/permissions.h"
#include "terminal/qxio/io.h"

namespace qx::qxio {

// The requested permissions and, once the user has agreed, those that must be granted or revoked with them. Nothing
// when the user declines. The other parameters are those of model::CalculateNewVaultACL.
Result<std::optional<std::vector<model::VaultPermission>>> PromptMissingVaultDependencies(
    const IO& io, std::string_view accessorUUID, std::string_view vaultUUID,
    const std::vector<model::VaultAccess>& entries, std::string_view accountType,
    std::vector<model::VaultPermission> requested, std::string_view accessorType, model::ACLChange change);

}  // namespace qx::qxio
