/*
 * Supplies what the lookups share: the account and user that go into their keys, and the one store
 * for the process. A session that cannot be had, or lacks either UUID, yields no identity.
 */
#include "secrets/search/query_cache.h"

#include "base/log/log.h"
#include "records/model/session.h"
#include "velmo/request/auth_source.h"

namespace qx::search::internal {

std::optional<Identity> SessionIdentity(const velmo::API& api) {
  constexpr std::string_view kBypassed = "query cache bypassed: unresolved session identity";
  const auto session = api.AuthController()->Session();
  if (!session) {
    log::Debug(kBypassed, {{"err", session.error()}});
    return std::nullopt;
  }
  Identity identity{(*session)->AccountUUID, (*session)->UserUUID};
  if (!identity.AccountUUID.empty() && !identity.UserUUID.empty()) return identity;
  log::Debug(kBypassed);
  return std::nullopt;
}

// The static is built on the first call, once even if threads race.
cache::InMemory& QueryCache() {
  static cache::InMemory store;
  return store;
}

}  // namespace qx::search::internal
