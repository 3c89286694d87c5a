#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "state/daemon/backend.h"

namespace qx::cache {

// Keeps a copy of what it has written to its origin, so that reading it back needs no round trip.
class MemoryBackend final : public daemon::Backend {
 public:
  explicit MemoryBackend(std::unique_ptr<Backend> origin) : origin_(std::move(origin)) {}

  Result<std::string> Get(std::string_view key) override;
  Status Set(std::string_view key, std::string_view data) override;
  Result<bool> Remove(std::string_view key) override;
  Result<bool> KeepAll(const std::vector<std::string>& prefixes) override;
  Result<std::string> Known() override { return origin_->Known(); }
  Status Raise(std::string_view packed) override { return origin_->Raise(packed); }

 private:
  std::unique_ptr<Backend> origin_;
  std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> entries_;
};

}  // namespace qx::cache
