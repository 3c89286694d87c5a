#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"
#include "records/local/vault.h"
#include "records/model/attributes.h"
#include "records/model/permissions.h"
#include "velmo/velmo.h"

// From what a user typed to the service's objects. A text that looks like an ID is one; anything else is a name, and
// several matches are an error that lists their IDs.
namespace qx::search {

using VaultAttributes = std::vector<model::VaultAttribute>;
using VaultPermissions = std::vector<model::VaultPermission>;

// By ID, or by name in any letter case; a personal vault is given, and also answers to, the name that it has in this
// type of account. An Environment fails with ErrEnvironmentVault. Without permissions, a name finds only readable
// vaults. The answer is kept for the rest of the process, so it does not show later changes.
Result<local::DecryptedVault> VaultFromQuery(velmo::API& api, std::string_view query,
                                             const VaultAttributes& attributes = {},
                                             const VaultPermissions& permissions = {});

// Gives the personal vaults among these the name that they have in this type of account, as VaultFromQuery does. The
// account is asked for only when there is one. The account's own type letter names it, not the plan's type: a lookup by
// name goes by the letter, and a vault shown under another name would not be found by what it is shown as.
Status NamePersonalVaults(velmo::API& api, std::span<local::DecryptedVault> vaults);

// The rest search anew each time, and leave a personal vault its stored name.
Result<model::Vault> VaultFromQueryEncrypted(velmo::API& api, std::string_view query,
                                             const VaultAttributes& attributes = {},
                                             const VaultPermissions& permissions = {});

// For these, finding none is no error.
Result<std::optional<local::DecryptedVault>> OptionalVaultFromQuery(velmo::API& api, std::string_view query,
                                                                    const VaultAttributes& attributes = {});
Result<std::optional<model::Vault>> OptionalVaultFromQueryEncrypted(velmo::API& api, std::string_view query,
                                                                    const VaultAttributes& attributes = {},
                                                                    const VaultPermissions& permissions = {});

// In the order of the queries. Names work as well as IDs.
Result<std::vector<local::DecryptedVault>> VaultsFromIDs(velmo::API& api, const std::vector<std::string>& queries,
                                                         const VaultAttributes& attributes = {});

}  // namespace qx::search
