#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"
#include "platform/http/message.h"
#include "state/daemon/known.h"

namespace qx::daemon {

// The daemon's methods. Arguments are built with rpc::Packer; a yes or no is the result "1" or "".
inline constexpr std::string_view kGetMethod = "MemoryCache.Get";          // the key; gives the data
inline constexpr std::string_view kSetMethod = "MemoryCache.Set";          // the key as a field, then the data
inline constexpr std::string_view kRemoveMethod = "MemoryCache.Remove";    // the key; gives whether it existed
inline constexpr std::string_view kKeepAllMethod = "MemoryCache.KeepAll";  // a field a prefix; whether any key went
// The versions that commands have seen of records (known.h): records packed, to raise it to; and all that it knows.
inline constexpr std::string_view kRaiseMethod = "MemoryCache.Raise";
inline constexpr std::string_view kKnownMethod = "MemoryCache.Known";
inline constexpr std::string_view kYes = "1";

// A result, shared with what holds it, so that a reply that waits for its client to take it costs no copy.
using Value = std::shared_ptr<const std::string>;

// Takes progress messages, line breaks included.
using Report = std::function<void(std::string_view)>;

// The most that the daemon holds, each entry counted at what it costs (EntryCost), together with the large calls on
// their way to it, its large replies, and the values that it has dropped while a reply still holds them. Every value is
// a record that a command read from the service, in a reply of at most http::kMaxReplySize: the largest fits with as
// much again of others, while the listing of a vault of 10,000 items takes about 6 MB.
inline constexpr size_t kMaxHeld = 2 * http::kMaxReplySize;

// From this size on, the daemon's allocator gives a block pages of its own, and gives them back once it is freed.
inline constexpr size_t kMappedFrom = 256 << 10;
// A KeepAll names two prefixes; a list of millions would take four times its frame.
inline constexpr size_t kMaxPrefixes = 1 << 12;

// What the daemon holds. Safe from any thread, if the report is. Where a value would take it past its bound, it drops
// those least recently stored or found until the value fits, and keeps none that alone is over it: to a command, a
// dropped value is a miss, as it would be in a new daemon.
class MemoryCache {
 public:
  explicit MemoryCache(Report report, size_t maxHeld = kMaxHeld);

  // What an entry takes of the daemon's memory: the blocks of its key and value where they do not fit in place, its
  // value's shared block and its nodes in the two maps, each at the size that the allocator gives it. A key and a value
  // of a few bytes take about 300.
  static size_t EntryCost(size_t keySize, size_t valueCapacity);

  // Where the frame is given, the argument points into it, and a value that is kept takes the frame's memory rather
  // than a copy of it.
  Result<Value> Answer(std::string_view method, std::string_view argument, std::string* frame = nullptr);

  // Room for a call on its way, counted against the bound until it is released. Values least recently used are
  // dropped to make it; it is refused where calls on their way and dropped values that replies still hold leave too
  // little.
  bool Reserve(size_t bytes);
  void Release(size_t bytes);

  // The bytes counted against the bound: what is kept, on its way, and dropped but still held.
  size_t Held();

 private:
  struct Entry {
    Value Data;
    size_t Cost = 0;
    uint64_t LastUse = 0;
  };
  using Entries = std::map<std::string, Entry, std::less<>>;
  // Dropped, and still held by a reply that its client has yet to take.
  struct Dropped {
    Value Data;
    size_t Cost = 0;
  };

  Value get(std::string_view key);
  Result<Value> set(std::string_view argument, std::string* frame);
  Value remove(std::string_view key);
  Result<Value> keepAll(std::string_view argument);
  Result<Value> raise(std::string_view argument);

  // Drops entries until `bytes` more fit, of which `inMemory` are already; false, dropping none, where they cannot.
  bool makeRoom(size_t bytes, size_t inMemory = 0);
  void keepResidentWithin(size_t bytes);
  void dropOldest();
  void use(Entries::iterator entry);
  Entries::iterator erase(Entries::iterator entry);

  Report report_;
  KnownVersions known_;
  const size_t maxHeld_;
  std::mutex mutex_;
  Entries entries_;
  std::map<uint64_t, std::string_view> byUse_;  // the keys of entries_, least recently used first
  std::vector<Dropped> dropped_;
  uint64_t uses_ = 0;
  size_t held_ = 0;       // by entries_
  size_t arriving_ = 0;   // by calls on their way
  size_t stillHeld_ = 0;  // by dropped_
  // What the process held in memory when the cache was made, and what the cache has freed or taken since it last
  // looked.
  const size_t baseline_;
  size_t turnover_ = 0;
};

}  // namespace qx::daemon
