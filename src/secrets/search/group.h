#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"
#include "records/model/group.h"
#include "velmo/velmo.h"

namespace qx::search {

struct VaultGroups {
  std::vector<model::Group> Groups;
  std::string VaultUUID;
};

// The groups that have access to the vault.
Result<VaultGroups> GroupsByVault(velmo::API& api, std::string_view vaultQuery);

}  // namespace qx::search
