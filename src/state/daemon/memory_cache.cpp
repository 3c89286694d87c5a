#include "state/daemon/memory_cache.h"

#include <algorithm>
#include <vector>

#include "platform/rpc/frame.h"

namespace qx::daemon {
namespace {

using Entries = std::map<std::string, Value, std::less<>>;

Value yesOrNo(bool yes) { return std::make_shared<const std::string>(yes ? kYes : ""); }

// The first entry after all those whose keys have the prefix.
Entries::iterator endOfPrefix(Entries& entries, std::string_view prefix) {
  std::string successor(prefix.substr(0, prefix.find_last_not_of('\xff') + 1));
  if (successor.empty()) return entries.end();
  ++successor.back();
  return entries.lower_bound(successor);
}

// Every command asks for this, so it visits only the entries that go.
void eraseBetweenPrefixes(Entries& entries, std::vector<std::string_view> prefixes) {
  std::sort(prefixes.begin(), prefixes.end());
  auto unjudged = entries.begin();
  for (const std::string_view prefix : prefixes) {
    while (unjudged != entries.end() && unjudged->first < prefix) unjudged = entries.erase(unjudged);
    if (unjudged != entries.end() && unjudged->first.starts_with(prefix)) unjudged = endOfPrefix(entries, prefix);
  }
  entries.erase(unjudged, entries.end());
}

}  // namespace

Result<Value> MemoryCache::Answer(std::string_view method, std::string_view argument) {
  if (method == kGetMethod) return get(argument);
  if (method == kSetMethod) return set(argument);
  if (method == kRemoveMethod) return remove(argument);
  if (method == kKeepAllMethod) return keepAll(argument);
  return Fail("unknown method {}", Quote(method));
}

Value MemoryCache::get(std::string_view key) {
  const std::lock_guard lock(mutex_);
  const auto found = entries_.find(key);
  const bool hit = found != entries_.end();
  report_(fmt::format("Looking up {}: {}\n", Quote(key), hit ? "hit" : "miss"));
  return hit ? found->second : std::make_shared<const std::string>();
}

Result<Value> MemoryCache::set(std::string_view argument) {
  rpc::Unpacker payload(argument);
  const std::string_view key = QX_TRY(payload.Field());
  Value data = std::make_shared<const std::string>(payload.Rest());
  report_(fmt::format("Saving {}: {} bytes\n", Quote(key), data->size()));
  const std::lock_guard lock(mutex_);
  entries_[std::string(key)].swap(data);
  return yesOrNo(false);
}

Value MemoryCache::remove(std::string_view key) {
  report_(fmt::format("Removing {}\n", Quote(key)));
  const std::lock_guard lock(mutex_);
  return yesOrNo(entries_.erase(std::string(key)) > 0);
}

Result<Value> MemoryCache::keepAll(std::string_view argument) {
  std::vector<std::string_view> prefixes;
  for (rpc::Unpacker list(argument); !list.Rest().empty();) prefixes.push_back(QX_TRY(list.Field()));
  const std::lock_guard lock(mutex_);
  const size_t before = entries_.size();
  eraseBetweenPrefixes(entries_, std::move(prefixes));
  report_(fmt::format("KeepAll ({} removed)\n", before - entries_.size()));
  return yesOrNo(entries_.size() < before);
}

}  // namespace qx::daemon
