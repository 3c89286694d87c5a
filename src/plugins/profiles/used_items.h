#pragma once

#include "plugins/profiles/profile.h"

// The items that were picked for a command before, the latest first. A corrupt history reads as empty.
namespace qx::profiles {

Result<std::vector<ItemDetails>> UsedItemsForAccount(std::string_view name, std::string_view accountID,
                                                     std::string_view configDir);

Status AddNewUsedItem(const ItemDetails& item, std::string_view name, std::string_view configDir);

}  // namespace qx::profiles
