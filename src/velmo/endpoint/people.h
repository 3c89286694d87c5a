/*
 * Declares the requests about people, with the filter, bodies and listing reply that callers build
 * or read. Each function returns an Endpoint, a description of a call and of the reply it has to
 * get, and does no sending itself. The bodies defined here are open to callers because they fill
 * them in; those that a function can build from plain arguments stay in the source file.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/model/user.h"
#include "velmo/endpoint/endpoint.h"

namespace qx::model {
// Only taken by reference here, so the names are enough; the source file needs the full types to
// encode them.
struct AcceptProvisionRequest;
struct ProvisionedUserCompletionRequest;
struct ProvisionedUserRequest;
}  // namespace qx::model

// People, and users on their way through provisioning.
namespace qx::endpoint {

// An empty member, or a limit of 0, restricts nothing.
struct UsersFilter {
  // Types, States and Emails each go out as one query value joined with commas, and are also what
  // the listed records are checked against. The group, vault and search term only narrow the
  // listing.
  std::vector<std::string> Types;
  std::vector<std::string> States;
  std::vector<std::string> Emails;
  std::string GroupUUID;
  std::string VaultUUID;
  std::string SearchTerm;
  // A negative limit is left out of the query, as 0 is.
  int Limit = 0;
  // The type is qualified because the member has the same name and would otherwise change what
  // that name means inside the struct.
  endpoint::Attributes Attributes;
};

struct GetUsersResponse {
  std::vector<model::PartialUser> Users;
  uint32_t TotalCount = 0;

  static void Describe(auto& self, auto& field) {
    field("users", self.Users);
    field("totalCount", self.TotalCount);
  }
};

// The listing's record goes through the gate as its users.
inline Status Admit(const GetUsersResponse& reply, const request::Asked& asked) {
  // Hands on the users only, so TotalCount takes no part in the check.
  return request::Admit(reply.Users, asked);
}

struct ActivatePersonRequest {
  std::vector<std::string> PeopleUUIDs;
  std::vector<model::GroupMembership> GroupMemberships;
  std::vector<model::VaultAccess> VaultAccess;
  std::string TrustLogEntry;

  static void Describe(auto& self, auto& field) {
    field("peopleUuids", self.PeopleUUIDs);
    field("groupMemberships", self.GroupMemberships);
    // An empty list is written as null here, while an empty TrustLogEntry below drops its key. The
    // key is all lower case, unlike its neighbours.
    field("vaultaccess", self.VaultAccess, json::kNullIfEmpty);
    field("trustLogEntry", self.TrustLogEntry, json::kOmitEmpty);
  }
};

struct DeletePeopleRequest {
  // Serves as the body and as the list of users whose deletion is asked for.
  std::vector<std::string> UUIDs;
  std::string TrustLogEntry;

  static void Describe(auto& self, auto& field) {
    field("uuids", self.UUIDs);
    field("trustLogEntry", self.TrustLogEntry, json::kOmitEmpty);
  }
};

// Found as a name or an address, where a lookup found the user by one: the record has to answer to it still.
Endpoint NewGetUserEndpoint(std::string_view userUUID, const Attributes& attributes = {},
                            std::string_view foundAs = {});
Endpoint NewGetUsersEndpoint(const UsersFilter& filter);
Endpoint NewGetUserPubKeysEndpoint(const std::vector<std::string>& userUUIDs);
Endpoint NewProposedEmailChangeEndpoint(std::string_view userUUID, std::string_view email);
Endpoint NewChangeNameEndpoint(const model::Person& person);
Endpoint NewChangePreferredLanguageEndpoint(const model::Person& person);
// Suspends one person in spite of the plural name.
Endpoint SuspendPeople(std::string_view personUUID, bool deauthorizeDevices, int64_t delay);
Endpoint ReactivatePeople(std::string_view personUUID);
Endpoint ChangeFarwendMode(const std::vector<std::string>& userUUIDs, bool enable);
Endpoint NewBeginUserRecoveryEndpoint(const std::vector<std::string>& userUUIDs);
Endpoint ConfirmPeople(const ActivatePersonRequest& request);
Endpoint DeletePeople(const DeletePeopleRequest& request);
Endpoint GetUsersMissingSigningKey();
Endpoint BuildSigningKeyCache();

Endpoint SuspendProvisionedUser(std::string_view userUUID);
Endpoint CreateUserProvision(const model::ProvisionedUserRequest& request);
// StartUserProvision and CompleteUserProvision take the ID of a user that exists already, as
// CreateUserProvision has none to give beforehand.
Endpoint StartUserProvision(std::string_view userUUID, bool withToken);
Endpoint CompleteUserProvision(std::string_view userUUID, const model::ProvisionedUserCompletionRequest& completion);
Endpoint UserTransferableKeys(std::string_view userUUID);

// Sent without a MAC.
Endpoint AcceptUserProvision(const model::AcceptProvisionRequest& request);

}  // namespace qx::endpoint
