#include "secrets/search/listing.h"

#include <algorithm>
#include <functional>
#include <string>

#include "base/task/pool.h"
#include "base/text/unicode.h"
#include "base/url/public_suffix.h"

namespace qx::search {
namespace {

uint64_t hashOf(std::string_view key) { return std::hash<std::string_view>()(key); }

}  // namespace

// Every text that Match compares under its own rule: the ID, the title and the subtitle with "@" and the title under
// their folded case, and the registrable domain of an address that ends in it (no other address matches anything).
// A hash only narrows the search: each candidate is matched in full. Folding costs most, so blocks of items are keyed
// on every core.
void Listing::index() const {
  constexpr size_t kBlock = 1024;
  std::vector<std::vector<std::pair<uint64_t, uint32_t>>> blocks((items_.size() + kBlock - 1) / kBlock);
  const Status keyed = task::ForEach(blocks.size(), std::min(blocks.size(), task::CoreCount()), [&](size_t block) {
    for (size_t at = block * kBlock; at < std::min(items_.size(), (block + 1) * kBlock); ++at) {
      const local::Listed& item = items_[at];
      const auto add = [&](std::string_view key) { blocks[block].emplace_back(hashOf(key), at); };
      const std::string title = text::FoldCase(item.Title);
      add(text::FoldCase(item.UUID));
      add(title);
      add(text::FoldCase(item.Ainfo + "@") + title);
      for (const std::string& address : item.URLs) {
        const std::optional<std::string_view> domain = url::RegistrableDomain(address);
        if (domain && !domain->empty() && address.ends_with(*domain)) add(*domain);
      }
    }
    return Status();
  });
  (void)keyed;  // the work gives no error
  for (const auto& block : blocks) keys_.insert(keys_.end(), block.begin(), block.end());
  std::ranges::sort(keys_);
  keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
}

std::vector<const local::Listed*> Listing::Matching(std::string_view query) const {
  std::vector<const local::Listed*> found;
  if (lookups_++ == 0) {
    for (const local::Listed& item : items_) {
      if (item.Match(query)) found.push_back(&item);
    }
    return found;
  }
  std::call_once(indexed_, [this] { index(); });

  // The domain may also follow a subtitle and "@".
  std::vector<uint64_t> hashes = {hashOf(text::FoldCase(query)), hashOf(query)};
  for (size_t at = query.find('@'); at != query.npos; at = query.find('@', at + 1)) {
    hashes.push_back(hashOf(query.substr(at + 1)));
  }
  std::vector<uint32_t> candidates;
  for (const uint64_t hash : hashes) {
    const auto first = std::ranges::lower_bound(keys_, std::pair<uint64_t, uint32_t>(hash, 0));
    for (auto key = first; key != keys_.end() && key->first == hash; ++key) candidates.push_back(key->second);
  }
  std::ranges::sort(candidates);
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  for (const uint32_t at : candidates) {
    if (items_[at].Match(query)) found.push_back(&items_[at]);
  }
  return found;
}

}  // namespace qx::search
