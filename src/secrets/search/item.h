#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"
#include "records/local/item.h"
#include "records/local/vault.h"
#include "velmo/velmo.h"

namespace qx::search {

// The whole item, by link, by ID, or by what DecryptedVaultItem::Match accepts. An empty vault query searches every
// readable vault. A link or an ID also finds an archived item; nothing finds a deleted one. Listings and items are kept
// for the rest of the process, so a second lookup does not show changes.
Result<local::DecryptedVaultItem> ItemFromQuery(velmo::API& api, std::string_view itemQuery,
                                                std::string_view vaultQuery, bool includeArchived = false);

// Every item of the readable vaults, as a listing gives it, with its vault's name as a lookup gives it.
Result<std::vector<local::DecryptedVaultItem>> AllItems(velmo::API& api);

// After a change to the item: the next lookup fetches it anew, though still by the title that it had.
void ForgetItem(const velmo::API& api, const local::DecryptedVaultItem& item);

// ItemFromQuery without archived items, for an item that has to be a document.
Result<local::DecryptedVaultItem> DocumentFromQuery(velmo::API& api, std::string_view itemQuery,
                                                    std::string_view vaultQuery);

// How many lookups by title a caller will make: one of many keeps the vault's whole listing, indexed, for the rest.
enum class Lookups { kOne, kMany };

// The ID of the one active item of the vault that matches. A query that looks like an ID is returned unchecked.
Result<std::string> GetItemUUID(velmo::API& api, std::string_view itemQuery, const local::DecryptedVault& vault,
                                Lookups expected = Lookups::kOne);

}  // namespace qx::search
