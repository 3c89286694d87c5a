#pragma once

#include <string_view>

#include "base/result/result.h"
#include "records/local/item.h"
#include "terminal/output/item.h"
#include "velmo/velmo.h"

namespace qx::command {

// The item of the query as the record describes it, ready to be saved. A record of another item is refused. Without a
// vault query, the item is looked for in the record's vault.
Result<local::DecryptedVaultItem> ItemToUpdateFromJSON(velmo::API& api, std::string_view itemQuery,
                                                       std::string_view vaultQuery, output::Item record);

}  // namespace qx::command
