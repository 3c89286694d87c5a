#include "command/connect/shared.h"

#include "secrets/search/people.h"
#include "secrets/search/service_account.h"
#include "velmo/api/groups.h"

namespace qx::command {

Result<model::ServiceAccountPartialUser> FindConnectServer(velmo::API& api, std::string_view query) {
  auto servers = QX_TRY(search::ConnectFromQuery(api, query));
  if (servers.size() != 1) {
    return Fail("There are {} servers that match {}. Try again and specify the servers's UUID instead.", servers.size(),
                Quote(query));
  }
  return std::move(servers.front());
}

Result<output::TokenLookup> FindConnectToken(velmo::API& api, std::string_view query, std::string_view serverQuery) {
  auto tokens = QX_TRY(search::TokensFromQuery(api, query, serverQuery));
  if (tokens.size() != 1) {
    return Fail("There are {} tokens that match {}. Try again and specify the tokens's ID (JTI) instead.",
                tokens.size(), Quote(query));
  }
  return std::move(tokens.front());
}

Result<model::User> ConnectServerAsUser(velmo::API& api, const model::ServiceAccountPartialUser& server) {
  using namespace model::user_attr;
  return search::UserFromQuery(api, server.UUID, {kPubkey, kGroups, kVaultAccess});
}

Result<model::Group> FindConnectGroup(velmo::API& api, std::string_view query) {
  const model::Group group = QX_TRY(search::GroupFromQuery(api, query));
  return api.Groups().GetByUUID(group.UUID, {model::group_attr::kPubkey});
}

Status RequireOneOrAllServers(const flag::NonEmptyString& server, bool allServers) {
  if (server.IsSet() && allServers) return Fail("cannot use the '--server' and the '--all-servers' flags together");
  if (!server.IsSet() && !allServers) return Fail("you must use either the '--server' or the '--all-servers' flag");
  return {};
}

}  // namespace qx::command
