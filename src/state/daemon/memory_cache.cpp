#include "state/daemon/memory_cache.h"

#include <algorithm>
#include <vector>

#include "platform/rpc/frame.h"

namespace qx::daemon {
namespace {

Value yesOrNo(bool yes) { return std::make_shared<const std::string>(yes ? kYes : ""); }

size_t cost(std::string_view key, std::string_view data) { return key.size() + data.size() + kEntryCost; }

// The first entry after all those whose keys have the prefix.
template <class Entries>
typename Entries::iterator endOfPrefix(Entries& entries, std::string_view prefix) {
  std::string successor(prefix.substr(0, prefix.find_last_not_of('\xff') + 1));
  if (successor.empty()) return entries.end();
  ++successor.back();
  return entries.lower_bound(successor);
}

// Every command asks for this, so it visits only the entries that go. The eraser gives the entry after the one erased.
template <class Entries, class Eraser>
void eraseBetweenPrefixes(Entries& entries, std::vector<std::string_view> prefixes, const Eraser& erase) {
  std::sort(prefixes.begin(), prefixes.end());
  auto unjudged = entries.begin();
  for (const std::string_view prefix : prefixes) {
    while (unjudged != entries.end() && unjudged->first < prefix) unjudged = erase(unjudged);
    if (unjudged != entries.end() && unjudged->first.starts_with(prefix)) unjudged = endOfPrefix(entries, prefix);
  }
  while (unjudged != entries.end()) unjudged = erase(unjudged);
}

}  // namespace

Result<Value> MemoryCache::Answer(std::string_view method, std::string_view argument) {
  if (method == kGetMethod) return get(argument);
  if (method == kSetMethod) return set(argument);
  if (method == kRemoveMethod) return remove(argument);
  if (method == kKeepAllMethod) return keepAll(argument);
  return Fail("unknown method {}", Quote(method));
}

size_t MemoryCache::Held() {
  const std::lock_guard lock(mutex_);
  return held_;
}

Value MemoryCache::get(std::string_view key) {
  const std::lock_guard lock(mutex_);
  const auto found = entries_.find(key);
  const bool hit = found != entries_.end();
  report_(fmt::format("Looking up {}: {}\n", Quote(key), hit ? "hit" : "miss"));
  if (!hit) return std::make_shared<const std::string>();
  use(found);
  return found->second.Data;
}

Result<Value> MemoryCache::set(std::string_view argument) {
  rpc::Unpacker payload(argument);
  const std::string_view key = QX_TRY(payload.Field());
  const std::string_view data = payload.Rest();
  report_(fmt::format("Saving {}: {} bytes\n", Quote(key), data.size()));
  const std::lock_guard lock(mutex_);
  // The value it replaces makes room for it, and would be outdated if it stayed.
  if (const auto found = entries_.find(key); found != entries_.end()) erase(found);
  const size_t needed = cost(key, data);
  if (needed > maxHeld_) {
    report_(fmt::format("Not keeping {}: it is over the {} bytes that the cache holds\n", Quote(key), maxHeld_));
    return yesOrNo(false);
  }
  // Before the copy, so that the daemon never holds more than the bound and the one call.
  while (held_ + needed > maxHeld_) {
    const std::string_view oldest = byUse_.begin()->second;
    report_(fmt::format("Dropping {} to make room\n", Quote(oldest)));
    erase(entries_.find(oldest));
  }
  const auto stored =
      entries_.emplace(std::string(key), Entry{.Data = std::make_shared<const std::string>(data)}).first;
  held_ += needed;
  use(stored);
  return yesOrNo(false);
}

Value MemoryCache::remove(std::string_view key) {
  report_(fmt::format("Removing {}\n", Quote(key)));
  const std::lock_guard lock(mutex_);
  const auto found = entries_.find(key);
  if (found == entries_.end()) return yesOrNo(false);
  erase(found);
  return yesOrNo(true);
}

Result<Value> MemoryCache::keepAll(std::string_view argument) {
  std::vector<std::string_view> prefixes;
  for (rpc::Unpacker list(argument); !list.Rest().empty();) prefixes.push_back(QX_TRY(list.Field()));
  const std::lock_guard lock(mutex_);
  const size_t before = entries_.size();
  eraseBetweenPrefixes(entries_, std::move(prefixes), [this](Entries::iterator entry) { return erase(entry); });
  report_(fmt::format("KeepAll ({} removed)\n", before - entries_.size()));
  return yesOrNo(entries_.size() < before);
}

void MemoryCache::use(Entries::iterator entry) {
  if (entry->second.LastUse != 0) byUse_.erase(entry->second.LastUse);
  entry->second.LastUse = ++uses_;
  byUse_.emplace(uses_, entry->first);
}

MemoryCache::Entries::iterator MemoryCache::erase(Entries::iterator entry) {
  byUse_.erase(entry->second.LastUse);
  held_ -= cost(entry->first, *entry->second.Data);
  return entries_.erase(entry);
}

}  // namespace qx::daemon
