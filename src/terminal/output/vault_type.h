#pragma once

#include <string>
#include <string_view>

#include "base/json/record.h"

namespace qx::output {

// "EVERYONE", "PERSONAL", "TRANSFER" or "USER_CREATED". Reading any other word fails.
struct VaultType {
  std::string Text;

  bool empty() const { return Text.empty(); }
  bool operator==(const VaultType&) const = default;
  bool operator==(std::string_view word) const { return Text == word; }

  Status ReadJSON(json::Reader& reader);
  void WriteJSON(json::Writer& writer) const { writer.String(Text); }
};

}  // namespace qx::output
