/*
 * Answers reads from its own map where it can and sends the rest to origin_, holding mutex_ only
 * around the map.
 */
#include "state/cache/memory_backend.h"

namespace qx::cache {

Result<std::string> MemoryBackend::Get(std::string_view key) {
  {
    const std::lock_guard lock(mutex_);
    if (const auto found = entries_.find(key); found != entries_.end()) return found->second;
  }
  // What only the origin holds is not copied into the map, so the next read asks again.
  return origin_->Get(key);
}

Status MemoryBackend::Set(std::string_view key, std::string_view data) {
  // When the origin fails, the map keeps its earlier entry.
  QX_TRY(origin_->Set(key, data));
  const std::lock_guard lock(mutex_);
  entries_[std::string(key)] = data;
  return {};
}

Result<bool> MemoryBackend::Remove(std::string_view key) {
  {
    const std::lock_guard lock(mutex_);
    entries_.erase(std::string(key));
  }
  return origin_->Remove(key);
}

Result<bool> MemoryBackend::KeepAll(const std::vector<std::string>& prefixes) {
  {
    const std::lock_guard lock(mutex_);
    entries_.clear();
  }
  return origin_->KeepAll(prefixes);
}

}  // namespace qx::cache
