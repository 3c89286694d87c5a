#pragma once

#include <functional>
#include <map>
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

// Takes progress messages, line breaks included.
using Report = std::function<void(std::string_view)>;

// What the daemon holds. Safe from any thread, if the report is.
class MemoryCache {
 public:
  explicit MemoryCache(Report report) : report_(std::move(report)) {}

  Result<std::string> Answer(std::string_view method, std::string_view argument);

 private:
  std::string get(std::string_view key);
  Result<std::string> set(std::string_view argument);
  std::string remove(std::string_view key);
  Result<std::string> keepAll(std::string_view argument);

  Report report_;
  std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> entries_;
};

}  // namespace qx::daemon
