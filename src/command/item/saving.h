#pragma once

#include <optional>
#include <string_view>

#include "base/result/result.h"
#include "records/local/item.h"
#include "records/local/vault.h"
#include "records/model/item.h"
#include "velmo/velmo.h"

// Choosing a vault and saving an item in it, for the item, document and SSH commands.
namespace qx::command {

// The vault with that ID. It must exist, and must not be an Environment.
Result<local::DecryptedVault> VaultForItems(velmo::API& api, std::string_view uuid);

std::optional<local::DecryptedVault> FirstPersonalVault(std::vector<local::DecryptedVault> vaults);

enum class Save { kCreate, kUpdate };

// When the vault has changed since it was read, reads it again and tries once more. A refusal of the item is in the
// reply, and no error.
Result<model::UpdateVaultItemsResponse> SaveWithRetry(velmo::API& api, local::DecryptedVault vault,
                                                      local::DecryptedVaultItem& item, Save mode);

// Succeeds only when the service says that it has stored the item.
Status CreateItemOnServer(velmo::API& api, const local::DecryptedVault& vault, local::DecryptedVaultItem& item);
Status CheckCreated(const model::UpdateVaultItemsResponse& reply);

}  // namespace qx::command
