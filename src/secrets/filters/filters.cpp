#include "secrets/filters/filters.h"

#include <algorithm>
#include <set>

#include "base/text/unicode.h"
#include "records/model/codes.h"
#include "records/model/templates.h"

namespace qx::filters {
namespace {

bool selects(std::string_view wanted, std::string_view tag) {
  if (!tag.starts_with(wanted)) return false;
  return tag.size() == wanted.size() || wanted.ends_with('/') || tag[wanted.size()] == '/';
}

}  // namespace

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

DecryptedVaultItemFilter ArchiveFilter(bool includeArchived) {
  return [includeArchived](const local::DecryptedVaultItem& item) {
    return NotArchivedFilter(item) || (includeArchived && item.Trashed == model::item_state::kArchived);
  };
}

DecryptedVaultItemFilter TagsFilter(const std::vector<std::string>& tags) {
  std::vector<std::string> wanted;
  wanted.reserve(tags.size());
  for (const std::string& tag : tags) wanted.push_back(text::ToLower(tag));
  return [wanted](const local::DecryptedVaultItem& item) {
    return std::ranges::any_of(item.Overview.GetTags(), [&](const std::string& tag) {
      const std::string lower = text::ToLower(tag);
      return std::ranges::any_of(wanted, [&](const std::string& one) { return selects(one, lower); });
    });
  };
}

bool FavoritesFilter(const local::DecryptedVaultItem& item) { return item.FaveIndex != 0; }

bool KeptByAll(const local::DecryptedVaultItem& item, const std::vector<DecryptedVaultItemFilter>& filters) {
  return std::ranges::all_of(filters, [&](const DecryptedVaultItemFilter& keeps) { return keeps(item); });
}

std::vector<local::DecryptedVaultItem> FilterDecryptedVaultItems(std::vector<local::DecryptedVaultItem> items,
                                                                 const std::vector<DecryptedVaultItemFilter>& filters) {
  std::erase_if(items, [&](const local::DecryptedVaultItem& item) { return !KeptByAll(item, filters); });
  return items;
}

}  // namespace qx::filters
