#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "records/local/item.h"

namespace qx::search {

// A vault's listing as lookups keep it, with an index on what Match compares, so that many lookups by title cost a few
// comparisons each rather than a pass over the vault. Safe from any thread.
class Listing {
 public:
  explicit Listing(std::vector<local::Listed> items) : items_(std::move(items)) {}

  // Those that Match the query, in the order of the listing.
  std::vector<const local::Listed*> Matching(std::string_view query) const;

  size_t Size() const { return items_.size(); }

 private:
  void index() const;

  std::vector<local::Listed> items_;

  // One lookup is quicker as a pass, so the index is made for the second.
  mutable std::atomic<unsigned> lookups_ = 0;
  mutable std::once_flag indexed_;
  mutable std::vector<std::pair<uint64_t, uint32_t>> keys_;  // the hash of a key and the item's place, sorted
};

}  // namespace qx::search
