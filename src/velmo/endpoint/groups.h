/*
 * Declares the group requests and the body types for changing several memberships at once. A
 * caller fills a GroupMembershipChangeRequest and passes it to UpdateGroupMemberships with the
 * group's ID; the Describe functions give the JSON keys.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "security/crypto/encrypted_keyset.h"
#include "velmo/endpoint/endpoint.h"

namespace qx::model {
struct Group;
}

// Groups and their members.
namespace qx::endpoint {

// One new member, with the keyset that goes with the membership. The group is named here as well
// as in the path of UpdateGroupMemberships, so the caller fills in both.
struct GroupMembershipAddition {
  std::string MemberUUID;
  std::string GroupUUID;
  std::string Role;
  crypto::EncryptedKeysetV1 Keyset;

  static void Describe(auto& self, auto& field) {
    field("memberUuid", self.MemberUUID);
    field("groupUuid", self.GroupUUID);
    field("role", self.Role);
    field("keyset", self.Keyset);
  }
};

// Additions are full records, whereas removals are plain strings. Neither list is marked to be
// left out when empty.
struct GroupMembershipChangeRequest {
  std::vector<GroupMembershipAddition> Add;
  std::vector<std::string> Remove;

  static void Describe(auto& self, auto& field) {
    field("add", self.Add);
    field("remove", self.Remove);
  }
};

// Found as a name, where a lookup found the group by one: the record has to answer to it still.
Endpoint GetGroup(std::string_view groupUUID, const Attributes& attributes = {}, std::string_view foundAs = {});
Endpoint CreateGroup(const model::Group& group, std::string_view trustLogEntry);
Endpoint DeleteGroup(std::string_view groupUUID, std::string_view trustLogEntry);
Endpoint UpdateGroupPermissions(const model::Group& group);
Endpoint UpdateGroupAttributes(const model::Group& group);
Endpoint UpdateGroupMembershipRole(std::string_view groupUUID, std::string_view userUUID, std::string_view role);
Endpoint UpdateGroupMemberships(std::string_view groupUUID, const GroupMembershipChangeRequest& change);

}  // namespace qx::endpoint
