#pragma once

#include "records/local/item.h"
#include "support/testing.h"

namespace qx {

// An item of that category, from the JSON of its two documents.
inline local::DecryptedVaultItem MakeItem(std::string_view code, std::string details, std::string overview = "{}") {
  local::DecryptedVaultItem item =
      MUST(local::NewDecryptedVaultItem("vault", code, *MUST(decryptedvaultitem::UnmarshalItemDetails(code, details))));
  item.Overview = MUST(decryptedvaultitem::UnmarshalOverview(overview));
  return item;
}

}  // namespace qx
