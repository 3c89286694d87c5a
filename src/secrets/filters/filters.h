#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/result/result.h"
#include "records/local/item.h"

namespace qx::model {
struct Templates;
}

namespace qx::filters {

// True for an item that is to stay in a list.
using DecryptedVaultItemFilter = std::function<bool(const local::DecryptedVaultItem&)>;

// Keeps the items of any of the named categories.
Result<DecryptedVaultItemFilter> CategoriesFilter(const std::vector<std::string>& names,
                                                  const model::Templates& templates);

// Keeps the items that are neither archived nor deleted.
bool NotArchivedFilter(const local::DecryptedVaultItem& item);

// The same, but keeping archived items too if asked.
DecryptedVaultItemFilter ArchiveFilter(bool includeArchived);

// Keeps the items with any of the tags, in any letter case, or with a tag nested in one of them.
DecryptedVaultItemFilter TagsFilter(const std::vector<std::string>& tags);

bool FavoritesFilter(const local::DecryptedVaultItem& item);

// The items that every filter keeps, in their order.
// Whether every filter keeps the item.
bool KeptByAll(const local::DecryptedVaultItem& item, const std::vector<DecryptedVaultItemFilter>& filters);

std::vector<local::DecryptedVaultItem> FilterDecryptedVaultItems(std::vector<local::DecryptedVaultItem> items,
                                                                 const std::vector<DecryptedVaultItemFilter>& filters);

}  // namespace qx::filters
