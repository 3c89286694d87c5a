#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/result/result.h"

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

// What the daemon holds. Safe from any thread, if the report is.
class MemoryCache {
 public:
  explicit MemoryCache(Report report) : report_(std::move(report)) {}

  Result<Value> Answer(std::string_view method, std::string_view argument);

 private:
  Value get(std::string_view key);
  Result<Value> set(std::string_view argument);
  Value remove(std::string_view key);
  Result<Value> keepAll(std::string_view argument);

  Report report_;
  std::mutex mutex_;
  std::map<std::string, Value, std::less<>> entries_;
};

}  // namespace qx::daemon
