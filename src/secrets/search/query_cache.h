#pragma once

#include <optional>
#include <string>

#include "base/result/result.h"
#include "state/cache/in_memory.h"
#include "velmo/velmo.h"

// What the lookups of this process have fetched and decrypted. Safe from any thread.
namespace qx::search::internal {

// Part of every key, as one process may serve several accounts.
struct Identity {
  std::string AccountUUID;
  std::string UserUUID;
};

std::optional<Identity> SessionIdentity(const velmo::API& api);
cache::InMemory& QueryCache();

// The value under `key(account, user)`, or else what `load()` gives. Without an identity nothing is kept.
template <class T>
Result<T> Cached(const velmo::API& api, const auto& key, const auto& load) {
  const std::optional<Identity> identity = SessionIdentity(api);
  if (!identity) return load();
  return QueryCache().Get<T>(key(identity->AccountUUID, identity->UserUUID), [&](std::string&) { return load(); });
}

}  // namespace qx::search::internal
