#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qx::api {

// The vaults that a command is going to open, as far as it can tell before it signs in, so that the work ahead opens
// no others. A vault named by its ID is that one vault; a name, or no vault at all, may be any of them, as each vault's
// name is encrypted under its own key.
struct VaultScope {
  std::optional<std::vector<std::string>> IDs;  // nothing means every vault

  // The items that the command will read, by the vault and item queries of its references, when they are few: the
  // work ahead asks the daemon for them and their vaults' listings while the overview is on its way.
  struct Item {
    std::string Vault;
    std::string Query;
  };
  std::vector<Item> Items;

  // The scope of lookups by these vault queries.
  static VaultScope Of(std::span<const std::string_view> queries);
};

}  // namespace qx::api
