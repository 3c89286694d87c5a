#include "state/daemon/memory_cache.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "base/os/file.h"
#include "base/text/strings.h"
#include "platform/rpc/frame.h"

namespace qx::daemon {
namespace {

Value yesOrNo(bool yes) { return std::make_shared<const std::string>(yes ? kYes : ""); }

// A key as the report shows it, or a name as an error quotes it. Keys are short paths, but one that is not would take
// four times its size, escaped.
constexpr size_t kShownKey = 1 << 10;
// An error is a reply, held until its client takes it.
constexpr size_t kShownInError = 64;

std::string shown(std::string_view text, size_t limit = kShownKey) {
  if (text.size() <= limit) return Quote(text);
  return fmt::format("{}... ({} bytes)", Quote(text.substr(0, limit)), text.size());
}

// What the allocator takes for a block of `bytes`: a word of its own beside them, rounded up to two words and to at
// least four; a block that it maps takes whole pages, and two words.
constexpr size_t heapBlock(size_t bytes) {
  constexpr size_t kWord = sizeof(size_t);
  constexpr size_t kPage = 4 << 10;
  if (bytes >= kMappedFrom) return (bytes + 2 * kWord + kPage - 1) / kPage * kPage;
  return std::max(4 * kWord, (bytes + kWord + 2 * kWord - 1) / (2 * kWord) * (2 * kWord));
}

// A string's own block, where it does not fit in place.
constexpr size_t stringBlock(size_t capacity) {
  return capacity <= std::string().capacity() ? 0 : heapBlock(capacity + 1);
}

// A map's node holds a colour and three links, a word each, besides its element.
template <class Map>
constexpr size_t nodeBlock() {
  return heapBlock(4 * sizeof(void*) + sizeof(typename Map::value_type));
}

// What a value alone holds, as it does once dropped while a reply still holds it: make_shared's block holds the string
// beside two words, its counts and its table of functions.
constexpr size_t valueCost(size_t capacity) {
  return heapBlock(2 * sizeof(void*) + sizeof(std::string)) + stringBlock(capacity);
}

// What the cache frees, or takes anew, between two looks at what the process holds, each of which reads /proc.
constexpr size_t kLookEvery = 1 << 20;

// What the process has in memory, its code included.
size_t resident() {
  const std::string counts = os::ReadFile("/proc/self/statm", 256).value_or("");
  const std::vector<std::string> pages = text::Split(counts, " ", 3);
  return pages.size() < 2 ? 0 : static_cast<size_t>(text::ParseInt(pages[1]).value_or(0)) * sysconf(_SC_PAGESIZE);
}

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

MemoryCache::MemoryCache(Report report, size_t maxHeld)
    : report_(std::move(report)), maxHeld_(maxHeld), baseline_(resident()) {}

size_t MemoryCache::EntryCost(size_t keySize, size_t valueCapacity) {
  return stringBlock(keySize) + valueCost(valueCapacity) + nodeBlock<Entries>() + nodeBlock<decltype(byUse_)>();
}

Result<Value> MemoryCache::Answer(std::string_view method, std::string_view argument, std::string* frame) {
  if (method == kGetMethod) return get(argument);
  if (method == kSetMethod) return set(argument, frame);
  if (method == kRemoveMethod) return remove(argument);
  if (method == kKeepAllMethod) return keepAll(argument);
  if (method == kRaiseMethod) return raise(argument);
  if (method == kKnownMethod) return std::make_shared<const std::string>(known_.Packed());
  return Fail("unknown method {}", shown(method, kShownInError));
}

bool MemoryCache::Reserve(size_t bytes) {
  const std::lock_guard lock(mutex_);
  if (bytes > maxHeld_ || !makeRoom(bytes)) return false;
  arriving_ += bytes;
  return true;
}

void MemoryCache::Release(size_t bytes) {
  const std::lock_guard lock(mutex_);
  arriving_ -= std::min(bytes, arriving_);
}

size_t MemoryCache::Held() {
  const std::lock_guard lock(mutex_);
  return held_ + arriving_ + stillHeld_;
}

Value MemoryCache::get(std::string_view key) {
  const std::lock_guard lock(mutex_);
  const auto found = entries_.find(key);
  const bool hit = found != entries_.end();
  report_(fmt::format("Looking up {}: {}\n", shown(key), hit ? "hit" : "miss"));
  if (!hit) return std::make_shared<const std::string>();
  use(found);
  return found->second.Data;
}

Result<Value> MemoryCache::set(std::string_view argument, std::string* frame) {
  rpc::Unpacker payload(argument);
  const std::string_view key = QX_TRY(payload.Field());
  const std::string_view data = payload.Rest();
  report_(fmt::format("Saving {}: {} bytes\n", shown(key), data.size()));
  const std::lock_guard lock(mutex_);
  // The value it replaces makes room for it, and would be outdated if it stayed.
  if (const auto found = entries_.find(key); found != entries_.end()) erase(found);
  // A frame that ends with the data becomes the value, and brings the room that it has.
  const bool takesFrame = frame != nullptr && !data.empty() && data.data() >= frame->data() &&
                          data.data() + data.size() == frame->data() + frame->size();
  const size_t needed = EntryCost(key.size(), takesFrame ? frame->capacity() : data.size());
  if (needed > maxHeld_) {
    report_(fmt::format("Not keeping {}: it is over the {} bytes that the cache holds\n", shown(key), maxHeld_));
    return yesOrNo(false);
  }
  // Before the copy, so that the daemon never holds more than the bound.
  if (!makeRoom(needed, takesFrame ? stringBlock(frame->capacity()) : 0)) {
    report_(fmt::format("Not keeping {}: what is on its way to the cache leaves no room for it\n", shown(key)));
    return yesOrNo(false);
  }
  std::string storedKey(key);
  Value value;
  if (takesFrame) {
    frame->erase(0, static_cast<size_t>(data.data() - frame->data()));
    value = std::make_shared<const std::string>(std::move(*frame));
  } else {
    value = std::make_shared<const std::string>(data);
  }
  const auto stored = entries_.emplace(std::move(storedKey), Entry{.Data = std::move(value), .Cost = needed}).first;
  held_ += needed;
  use(stored);
  return yesOrNo(false);
}

Value MemoryCache::remove(std::string_view key) {
  report_(fmt::format("Removing {}\n", shown(key)));
  const std::lock_guard lock(mutex_);
  const auto found = entries_.find(key);
  if (found == entries_.end()) return yesOrNo(false);
  erase(found);
  return yesOrNo(true);
}

Result<Value> MemoryCache::keepAll(std::string_view argument) {
  std::vector<std::string_view> prefixes;
  for (rpc::Unpacker list(argument); !list.Rest().empty();) {
    if (prefixes.size() == kMaxPrefixes) return Fail("a KeepAll of more than {} prefixes", kMaxPrefixes);
    prefixes.push_back(QX_TRY(list.Field()));
  }
  const std::lock_guard lock(mutex_);
  const size_t before = entries_.size();
  eraseBetweenPrefixes(entries_, std::move(prefixes), [this](Entries::iterator entry) { return erase(entry); });
  report_(fmt::format("KeepAll ({} removed)\n", before - entries_.size()));
  return yesOrNo(entries_.size() < before);
}

Result<Value> MemoryCache::raise(std::string_view argument) {
  const size_t added = QX_TRY(known_.Raise(argument));
  report_(fmt::format("Raising known versions ({} new)\n", added));
  return yesOrNo(false);
}

bool MemoryCache::makeRoom(size_t bytes, size_t inMemory) {
  std::erase_if(dropped_, [&](const Dropped& dropped) {
    if (dropped.Data.use_count() > 1) return false;
    stillHeld_ -= dropped.Cost;
    return true;
  });
  if (arriving_ + stillHeld_ + bytes > maxHeld_) return false;
  while (!byUse_.empty() && held_ + arriving_ + stillHeld_ + bytes > maxHeld_) dropOldest();
  // Taken in small steps too: the room that a look made below the bound would otherwise fill again unseen. A frame
  // already in memory counts as well, as one that fits in its first step arrives uncounted: values of a few KiB would
  // otherwise take many MiB between two looks. One counted on its way is then counted twice, which costs an early look.
  turnover_ += bytes;
  if (turnover_ >= kLookEvery) keepResidentWithin(bytes - inMemory);
  return held_ + arriving_ + stillHeld_ + bytes <= maxHeld_;
}

// Where live blocks share the pages of those freed, the allocator cannot give them back, and a block of another size
// may not fit there: after many small entries, some of them still in use, a large value takes new pages while what was
// dropped for it stays. So where the process is found past its bound, it gives back what it can, and then drops what
// was used least recently until it is within.
void MemoryCache::keepResidentWithin(size_t bytes) {
  turnover_ = 0;
  for (bool trimmed = false;; trimmed = true) {
    const size_t wanted = resident() + bytes;
    const size_t limit = baseline_ + maxHeld_;
    if (wanted <= limit || (trimmed && byUse_.empty())) return;
    if (trimmed) {
      const size_t target = held_ - std::min(held_, std::max(wanted - limit, kLookEvery));
      while (held_ > target && !byUse_.empty()) dropOldest();
    }
    malloc_trim(0);
  }
}

void MemoryCache::dropOldest() {
  const std::string_view oldest = byUse_.begin()->second;
  report_(fmt::format("Dropping {} to make room\n", shown(oldest)));
  erase(entries_.find(oldest));
}

void MemoryCache::use(Entries::iterator entry) {
  if (entry->second.LastUse != 0) byUse_.erase(entry->second.LastUse);
  entry->second.LastUse = ++uses_;
  byUse_.emplace(uses_, entry->first);
}

MemoryCache::Entries::iterator MemoryCache::erase(Entries::iterator entry) {
  byUse_.erase(entry->second.LastUse);
  held_ -= entry->second.Cost;
  turnover_ += entry->second.Cost;
  // A reply that its client has yet to take keeps the value alive, and so counted.
  if (entry->second.Data.use_count() > 1) {
    const size_t cost = valueCost(entry->second.Data->capacity());
    dropped_.push_back({.Data = std::move(entry->second.Data), .Cost = cost});
    stillHeld_ += cost;
  }
  return entries_.erase(entry);
}

}  // namespace qx::daemon
