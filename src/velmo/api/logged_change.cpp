/*
 * Sends a change through the trust log, or directly when there is none; deleting a user is one
 * such change with its own action and route.
 */
#include "velmo/api/logged_change.h"

#include "velmo/endpoint/people.h"

namespace qx::api {

Status SendLoggedChange(const Client& client, TrustLogClient* log, const std::vector<TrustLogAction>& actions,
                        const std::function<endpoint::Endpoint(std::string_view entry)>& route) {
  if (log == nullptr) return client.Send(route(""));
  return log->Send(actions, [&](std::string_view entry) { return client.SendLogged(route(entry)); });
}

Status SendUserDeletion(const Client& client, TrustLogClient* log, std::string_view uuid) {
  // An owned string, which both the action and the route take.
  const std::string id(uuid);
  return SendLoggedChange(client, log, {trustlog_action::RemoveUser{id}}, [&](std::string_view entry) {
    return endpoint::DeletePeople({.UUIDs = {id}, .TrustLogEntry = std::string(entry)});
  });
}

}  // namespace qx::api
