#pragma once

#include <string_view>

#include "base/result/result.h"
#include "peers/connect/torvane/records.h"

namespace qx::client::internal {

// Points into the item. Either may be null; only an ID can name both.
struct Picked {
  const torvane::ItemField* Field = nullptr;
  const torvane::File* File = nullptr;
};

// By ID or exact label. Without a section, whatever is outside the labelled sections wins.
Result<Picked> Pick(const torvane::Item& item, std::string_view section, std::string_view fieldOrFile);

}  // namespace qx::client::internal
