/*
 * Fetches a page of audit events and trims each in place. The actor's UUID has to be copied out
 * before the actor record is dropped.
 */
#include "velmo/api/events.h"

#include "velmo/api/client.h"
#include "velmo/endpoint/account.h"

namespace qx::api {

EventsAPI& Hub::Events() { return resource<EventsAPI>(); }

Result<std::vector<model::AuditEvent>> EventsAPI::GetEvents(int64_t startID, std::string_view direction) const {
  auto events = QX_TRY(client_.Send<std::vector<model::AuditEvent>>(endpoint::Events(startID, direction)));
  for (model::AuditEvent& event : events) {
    // An event that came without an actor keeps the ActorUUID it already had.
    if (event.Actor) event.ActorUUID = event.Actor->UUID;
    event.Actor.reset();
  }
  return events;
}

}  // namespace qx::api
