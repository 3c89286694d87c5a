/*
 * Limits the vaults to be opened to those queried by ID, without repeats and in the order first
 * seen.
 */
#include "velmo/api/vault_scope.h"

#include <algorithm>

#include "core/uuid/uuid.h"

namespace qx::api {

VaultScope VaultScope::Of(std::span<const std::string_view> queries) {
  std::vector<std::string> ids;
  for (const std::string_view query : queries) {
    // One query that is no ID could mean any vault, so the IDs stay unset.
    if (!uuid::IsShort(query)) return {};
    if (std::ranges::find(ids, query) == ids.end()) ids.emplace_back(query);
  }
  return {std::move(ids)};
}

}  // namespace qx::api
