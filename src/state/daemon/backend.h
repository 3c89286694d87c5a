#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"

namespace qx::daemon {

// Bytes by key. Safe from any thread.
class Backend {
 public:
  virtual ~Backend() = default;

  virtual Result<std::string> Get(std::string_view key) = 0;  // empty when absent
  virtual Status Set(std::string_view key, std::string_view data) = 0;
  virtual Result<bool> Remove(std::string_view key) = 0;  // whether it existed

  // Removes every key that starts with none of the prefixes, and tells whether there was one.
  virtual Result<bool> KeepAll(const std::vector<std::string>& prefixes) = 0;

  // The versions of records that commands have seen, as PackKnown lays them out (known.h): what the daemon knows, and a
  // raise of it.
  virtual Result<std::string> Known() = 0;
  virtual Status Raise(std::string_view packed) = 0;
};

// Connects to the daemon. The error holds ENOENT when there is no socket, and ECONNREFUSED when nobody listens. A
// daemon that stops answering or talks nonsense costs one short wait; from then on every operation fails at once.
Result<std::unique_ptr<Backend>> NewRPCBackend();

}  // namespace qx::daemon
