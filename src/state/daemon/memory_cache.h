#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/result/result.h"
#include "platform/http/message.h"

namespace qx::daemon {

// The daemon's methods. Arguments are built with rpc::Packer; a yes or no is the result "1" or "".
inline constexpr std::string_view kGetMethod = "MemoryCache.Get";          // the key; gives the data
inline constexpr std::string_view kSetMethod = "MemoryCache.Set";          // the key as a field, then the data
inline constexpr std::string_view kRemoveMethod = "MemoryCache.Remove";    // the key; gives whether it existed
inline constexpr std::string_view kKeepAllMethod = "MemoryCache.KeepAll";  // a field a prefix; whether any key went
inline constexpr std::string_view kYes = "1";

// A result, shared with what holds it, so that a reply that waits for its client to take it costs no copy.
using Value = std::shared_ptr<const std::string>;

// Takes progress messages, line breaks included.
using Report = std::function<void(std::string_view)>;

// The most that the daemon holds, keys and values, each entry counted with kEntryCost more. Every value is a record
// that a command read from the service, in a reply of at most http::kMaxReplySize: the largest fits with as much again
// of others, while the listing of a vault of 10,000 items takes about 6 MB.
inline constexpr size_t kMaxHeld = 2 * http::kMaxReplySize;
inline constexpr size_t kEntryCost = 128;

// What the daemon holds. Safe from any thread, if the report is. Where a value would take it past its bound, it drops
// those least recently stored or found until the value fits, and keeps none that alone is over it: to a command, a
// dropped value is a miss, as it would be in a new daemon.
class MemoryCache {
 public:
  explicit MemoryCache(Report report, size_t maxHeld = kMaxHeld) : report_(std::move(report)), maxHeld_(maxHeld) {}

  Result<Value> Answer(std::string_view method, std::string_view argument);

  // The bytes counted against the bound.
  size_t Held();

 private:
  struct Entry {
    Value Data;
    uint64_t LastUse = 0;
  };
  using Entries = std::map<std::string, Entry, std::less<>>;

  Value get(std::string_view key);
  Result<Value> set(std::string_view argument);
  Value remove(std::string_view key);
  Result<Value> keepAll(std::string_view argument);

  void use(Entries::iterator entry);
  Entries::iterator erase(Entries::iterator entry);

  Report report_;
  const size_t maxHeld_;
  std::mutex mutex_;
  Entries entries_;
  std::map<uint64_t, std::string_view> byUse_;  // the keys of entries_, least recently used first
  uint64_t uses_ = 0;
  size_t held_ = 0;
};

}  // namespace qx::daemon
