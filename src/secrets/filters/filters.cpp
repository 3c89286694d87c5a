#include "secrets/filters/filters.h"

#include <algorithm>
#include <set>

#include "records/model/codes.h"
#include "records/model/templates.h"

namespace qx::filters {

Result<DecryptedVaultItemFilter> CategoriesFilter(const std::vector<std::string>& names,
                                                  const model::Templates& templates) {
  std::set<std::string> codes;
  for (const std::string& name : names) {
    const model::Template* found = templates.TemplateWithName(name);
    if (found == nullptr) return Fail("Unknown item category {}", name);
    codes.insert(found->UUID);
  }
  return [codes](const local::DecryptedVaultItem& item) { return codes.contains(item.TemplateUUID); };
}

bool NotArchivedFilter(const local::DecryptedVaultItem& item) { return item.Trashed == model::item_state::kActive; }

std::vector<local::DecryptedVaultItem> FilterDecryptedVaultItems(std::vector<local::DecryptedVaultItem> items,
                                                                 const std::vector<DecryptedVaultItemFilter>& filters) {
  std::erase_if(items, [&](const local::DecryptedVaultItem& item) {
    return !std::ranges::all_of(filters, [&](const DecryptedVaultItemFilter& keeps) { return keeps(item); });
  });
  return items;
}

}  // namespace qx::filters
