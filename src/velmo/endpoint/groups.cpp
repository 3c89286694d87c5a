/*
 * Builds the requests that read, create, change and delete groups. Besides the request itself,
 * each function states what the reply must be: the group that was looked up, a deletion or a
 * change of a named group. CreateGroup is the exception and asks for Nothing. The small structs
 * shape the JSON bodies that carry a trust log entry.
 */
#include "velmo/endpoint/groups.h"

#include "records/model/group.h"
#include "velmo/endpoint/route.h"

namespace qx::endpoint {
namespace {

// An empty entry is left out of the JSON altogether instead of being sent as an empty string.
struct LoggedChange {
  std::string TrustLogEntry;

  static void Describe(auto& self, auto& field) { field("trustLogEntry", self.TrustLogEntry, json::kOmitEmpty); }
};

// Puts the group's fields and trustLogEntry side by side in one JSON object. Its own Describe is
// needed because both bases have one, and an inherited name would be ambiguous.
struct CreateGroupRequest : model::Group, LoggedChange {
  static void Describe(auto& self, auto& field) {
    model::Group::Describe(self, field);
    LoggedChange::Describe(self, field);
  }
};

}  // namespace

Endpoint GetGroup(std::string_view groupUUID, const Attributes& attributes, std::string_view foundAs) {
  return Route(kGet, "/api/v2/group/{}", {groupUUID})
      .Attrs(attributes)
      .Asks(request::Asked::Found(groupUUID, {}, foundAs));
}

Endpoint CreateGroup(const model::Group& group, std::string_view trustLogEntry) {
  // The braces in the body follow the order of the bases: the group first, then the log entry.
  return Route(kPost, "/api/v1/group")
      .JSON(CreateGroupRequest{group, {std::string(trustLogEntry)}})
      .Asks(request::Asked::Nothing(unchecked::kMade));
}

Endpoint DeleteGroup(std::string_view groupUUID, std::string_view trustLogEntry) {
  // This DELETE has a body, since the log entry has no place in the path.
  return Route(kDelete, "/api/v2/group/{}", {groupUUID})
      .JSON(LoggedChange{std::string(trustLogEntry)})
      .Asks(request::Asked::Deletion(seen::Kind::kGroup, {std::string(groupUUID)}));
}

// The whole group is the body, as in UpdateGroupAttributes; only the last path segment tells the
// two apart. group.UUID must be set, as it fills the path and names the group that changes.
Endpoint UpdateGroupPermissions(const model::Group& group) {
  return Route(kPut, "/api/v1/group/{}/permissions", {group.UUID})
      .JSON(group)
      .Asks(request::Asked::Change(seen::Kind::kGroup, {group.UUID}));
}

Endpoint UpdateGroupAttributes(const model::Group& group) {
  return Route(kPut, "/api/v1/group/{}/attrs", {group.UUID})
      .JSON(group)
      .Asks(request::Asked::Change(seen::Kind::kGroup, {group.UUID}));
}

Endpoint UpdateGroupMembershipRole(std::string_view groupUUID, std::string_view userUUID, std::string_view role) {
  // Everything is in the path, in the order group, person, role. The change is recorded for the
  // group, not for the person.
  return Route(kPatch, "/api/v1/group/{}/person/{}/role/{}", {groupUUID, userUUID, role})
      .Asks(request::Asked::Change(seen::Kind::kGroup, {std::string(groupUUID)}));
}

Endpoint UpdateGroupMemberships(std::string_view groupUUID, const GroupMembershipChangeRequest& change) {
  return Route(kPatch, "/api/v3/group/{}/membership", {groupUUID})
      .JSON(change)
      .Asks(request::Asked::Change(seen::Kind::kGroup, {std::string(groupUUID)}));
}

}  // namespace qx::endpoint
