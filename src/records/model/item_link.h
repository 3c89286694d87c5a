#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result/result.h"

namespace qx::model {

// The address under which the Torvane apps open one item.
struct ItemLinkInfo {
  std::string AccountUUID;
  std::string VaultUUID;
  std::string ItemUUID;
  std::string Host;  // the account's sign-in host

  std::string String() const;
};

// Nothing when the text is no item link; an error when it is one that lacks a part.
Result<std::optional<ItemLinkInfo>> NewItemLinkInfo(std::string_view text);

}  // namespace qx::model
