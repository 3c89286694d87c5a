#pragma once

#include "records/local/item.h"
#include "records/local/vault.h"

namespace qx::velmo {
class API;
}

// Prompts take time, so the vault may have changed since it was read: both then try once more. An item that the service
// refuses is a failure.
namespace qx::setup {

Status CreateItem(velmo::API& api, local::DecryptedVault vault, local::DecryptedVaultItem& item);

// Gives the item its new version.
Status UpdateItem(velmo::API& api, local::DecryptedVaultItem& item);

}  // namespace qx::setup
