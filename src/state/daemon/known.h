#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"

namespace qx::daemon {

// The most records that the daemon knows of, and the longest name that it takes. A raise of a new name beyond them
// keeps nothing of it: that record is then held as a new daemon would hold it.
inline constexpr size_t kMaxKnown = 1 << 14;
inline constexpr size_t kMaxKnownName = 128;

// One record as the daemon knows it: its name, of the caller's making, and up to two counters that only rise.
struct KnownRecord {
  std::string Name;
  std::array<uint32_t, 2> Versions = {};

  bool operator==(const KnownRecord&) const = default;
};

// A field a name, then its two numbers.
std::string PackKnown(std::span<const KnownRecord> records);
Result<std::vector<KnownRecord>> UnpackKnown(std::string_view packed);

// The highest versions that any command has told the daemon of, record by record. Unlike the copies, nothing drops
// them: not a clean-up for another user, nor the room that a large value needs, as they are what a later command holds
// an overview from before a change to. Safe from any thread.
class KnownVersions {
 public:
  // How many of the records were new.
  Result<size_t> Raise(std::string_view packed);
  std::string Packed() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::array<uint32_t, 2>, std::less<>> records_;
};

}  // namespace qx::daemon
