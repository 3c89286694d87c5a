/*
 * Describes the requests that read, change and provision users. None is sent here: a function
 * fills a Route with its method, path, query and body, and Asks closes it into an Endpoint that
 * also says what the reply has to show. Reads ask for a named user, for records that match a
 * filter, or for nothing checkable, with the reason given; writes name the users that they change
 * or delete. The IDs given to Asks have to be those put in the path or the body, or the reply is
 * held against the wrong users.
 */
#include "velmo/endpoint/people.h"

#include "base/text/strings.h"
#include "records/model/provisioning.h"
#include "velmo/endpoint/route.h"

namespace qx::endpoint {
namespace {

// The path of this route has no segment for the user, so the ID travels in the body beside the new
// address.
struct ProposeEmailChangeRequest {
  std::string UserUUID;
  std::string Email;

  // Pairs each member with its JSON key for json::Encode, which Route::JSON calls. The keys are
  // the wire format and may differ in case from the members, so a renamed member must keep its
  // key.
  static void Describe(auto& self, auto& field) {
    field("userUuid", self.UserUUID);
    field("email", self.Email);
  }
};

// SuspendPeople fills this by position, so the order of the members matters: a flag and a number
// convert into each other.
struct SuspendPersonRequest {
  std::vector<std::string> PeopleUUIDs;
  bool ShouldDeauthDevices = false;
  // Goes out as the caller gave it, also when ShouldDeauthDevices is false.
  int64_t DeviceDeauthDelay = 0;

  static void Describe(auto& self, auto& field) {
    field("peopleUuids", self.PeopleUUIDs);
    field("shouldDeauthDevices", self.ShouldDeauthDevices);
    field("deviceDeauthDelay", self.DeviceDeauthDelay);
  }
};

struct ChangeFarwendModePayload {
  std::vector<std::string> UUIDs;

  static void Describe(auto& self, auto& field) { field("uuids", self.UUIDs); }
};

// What a listed user's record shows of the filter: the address always, its type and state where it carries them.
std::vector<request::SentMember> listed(const UsersFilter& filter) {
  // Two addresses and one state give three members, addresses first. Group, vault and search term
  // add none, so a filter of only those gives an empty list, which NewGetUsersEndpoint takes as
  // nothing to check.
  std::vector<request::SentMember> members;
  for (const std::string& email : filter.Emails) members.push_back({.Name = "email", .Value = email});
  for (const std::string& type : filter.Types) members.push_back({.Name = "type", .Value = type, .IfCarried = true});
  for (const std::string& state : filter.States) {
    members.push_back({.Name = "state", .Value = state, .IfCarried = true});
  }
  return members;
}

}  // namespace

// The attributes go into the query, while the ID and foundAs also go into what the reply is
// checked for.
Endpoint NewGetUserEndpoint(std::string_view userUUID, const Attributes& attributes, std::string_view foundAs) {
  return Route(kGet, "/api/v2/user/{}", {userUUID})
      .Attrs(attributes)
      .Asks(request::Asked::Found(userUUID, {}, foundAs));
}

// Lists users by any mix of restrictions; Query drops the empty ones. Limit is turned into text
// only above 0, so 50 sends "limit=50" while 0 or a negative number sends no limit at all.
Endpoint NewGetUsersEndpoint(const UsersFilter& filter) {
  constexpr std::string_view kUnnamed = "a listing by group, vault or search term, which a user's record does not name";
  std::vector<request::SentMember> members = listed(filter);
  // One address, type or state is enough for a check, even beside a group: an address with a group
  // is checked by the address. A group alone, or a filter with nothing set, is not checked. The
  // list is moved only in the branch that uses it, after empty() has been read.
  request::Asked asks =
      members.empty() ? request::Asked::Nothing(kUnnamed) : request::Asked::Filtered(std::move(members));
  return Route(kGet, "/api/v2/users")
      .Query("types", text::Join(filter.Types, ","))
      .Query("states", text::Join(filter.States, ","))
      .Query("emails", text::Join(filter.Emails, ","))
      .Query("group", filter.GroupUUID)
      .Query("vault", filter.VaultUUID)
      .Query("search", filter.SearchTerm)
      .Query("limit", filter.Limit > 0 ? std::to_string(filter.Limit) : "")
      .Attrs(filter.Attributes)
      .Asks(std::move(asks));
}

Endpoint NewGetUserPubKeysEndpoint(const std::vector<std::string>& userUUIDs) {
  // An empty list still sends the "uuids" key, where Query would leave it out and so ask without
  // naming any users.
  return Route(kGet, "/api/v2/user/pubkeys")
      .QueryEvenIfEmpty("uuids", text::Join(userUUIDs, ","))
      .Asks(
          request::Asked::Nothing("keys under the IDs of their users, each taken only for the user it was asked for"));
}

// Counts as a change of the user, although the new address is only proposed by this call.
Endpoint NewProposedEmailChangeEndpoint(std::string_view userUUID, std::string_view email) {
  return Route(kPost, "/api/v1/emailchange/propose")
      .JSON(ProposeEmailChangeRequest{std::string(userUUID), std::string(email)})
      .Asks(request::Asked::Change(seen::Kind::kUser, {std::string(userUUID)}));
}

// Sends the whole person record, not the name alone. The path has no ID, so person.UUID must be
// set: it tells which user's record the change is held to.
Endpoint NewChangeNameEndpoint(const model::Person& person) {
  return Route(kPost, "/api/v1/person/name")
      .JSON(person)
      .Asks(request::Asked::Change(seen::Kind::kUser, {person.UUID}));
}

// Built as the change of name is, and differs from it only in the path.
Endpoint NewChangePreferredLanguageEndpoint(const model::Person& person) {
  return Route(kPost, "/api/v1/person/language")
      .JSON(person)
      .Asks(request::Asked::Change(seen::Kind::kUser, {person.UUID}));
}

// The route takes a list of people; this wraps the single ID into a list of one, for the body and
// for the check alike.
Endpoint SuspendPeople(std::string_view personUUID, bool deauthorizeDevices, int64_t delay) {
  return Route(kPut, "/api/v2/people/suspend")
      .JSON(SuspendPersonRequest{{std::string(personUUID)}, deauthorizeDevices, delay})
      .Asks(request::Asked::Change(seen::Kind::kUser, {std::string(personUUID)}));
}

// Unlike the suspension, this names the user in the path and sends no body.
Endpoint ReactivatePeople(std::string_view personUUID) {
  return Route(kPut, "/api/v1/people/reactivate/{}", {personUUID})
      .Asks(request::Asked::Change(seen::Kind::kUser, {std::string(personUUID)}));
}

// The mode is chosen by the path alone; the body is the same list of IDs for on and off.
Endpoint ChangeFarwendMode(const std::vector<std::string>& userUUIDs, bool enable) {
  return Route(kPut, enable ? "/api/v1/people/enablefarwend" : "/api/v1/people/disablefarwend")
      .JSON(ChangeFarwendModePayload{userUUIDs})
      .Asks(request::Asked::Change(seen::Kind::kUser, userUUIDs));
}

// The braces hold one segment, not one per user: the IDs "a" and "b" fill the single "{}" as
// "a,b".
Endpoint NewBeginUserRecoveryEndpoint(const std::vector<std::string>& userUUIDs) {
  return Route(kPut, "/api/v1/recover/begin/{}", {userUUIDs})
      .Asks(request::Asked::Change(seen::Kind::kUser, userUUIDs));
}

// Only the people count as changed here; the groups and vaults that the request gives them access
// to travel in the body and are not named to Asks.
Endpoint ConfirmPeople(const ActivatePersonRequest& request) {
  return Route(kPut, "/api/v2/people/confirm")
      .JSON(request)
      .Asks(request::Asked::Change(seen::Kind::kUser, request.PeopleUUIDs));
}

// Asks for a deletion, not a change, of every ID in the body.
Endpoint DeletePeople(const DeletePeopleRequest& request) {
  return Route(kDelete, "/api/v3/people")
      .JSON(request)
      .Asks(request::Asked::Deletion(seen::Kind::kUser, request.UUIDs));
}

Endpoint GetUsersMissingSigningKey() {
  return Route(kGet, "/api/v1/users/missing-signing-key").Asks(request::Asked::Nothing(unchecked::kAccountWide));
}

Endpoint BuildSigningKeyCache() {
  return Route(kPost, "/api/v1/users/missing-signing-key/build-cache")
      .Asks(request::Asked::Nothing("whether the service has built the cache, which names nothing sent"));
}

// The provisioning counterpart of SuspendPeople: the ID is in the path, and no choice about
// devices is sent.
Endpoint SuspendProvisionedUser(std::string_view userUUID) {
  return Route(kPut, "/api/v2/provision/user/{}/suspend", {userUUID})
      .Asks(request::Asked::Change(seen::Kind::kUser, {std::string(userUUID)}));
}

Endpoint CreateUserProvision(const model::ProvisionedUserRequest& request) {
  // The service gives the user its ID; the new account key's ID is as fresh.
  const std::vector<request::SentMember> sent = {
      {.Name = "email", .Value = request.User.Email},
      {.Name = "accountKeyUuid", .Value = request.User.AccountKeyUUID, .IfCarried = true},
  };
  return Route(kPost, "/api/v1/provision/user").JSON(request).Asks(request::Asked::Created("", sent));
}

// Without a token the query key is left out, so "token=false" is never sent.
Endpoint StartUserProvision(std::string_view userUUID, bool withToken) {
  return Route(kPut, "/api/v1/provision/user/{}/start", {userUUID})
      .Query("token", withToken ? "true" : "")
      .Asks(request::Asked::Change(seen::Kind::kUser, {std::string(userUUID)}));
}

Endpoint CompleteUserProvision(std::string_view userUUID, const model::ProvisionedUserCompletionRequest& completion) {
  return Route(kPut, "/api/v1/provision/user/{}/complete", {userUUID})
      .JSON(completion)
      .Asks(request::Asked::Change(seen::Kind::kUser, {std::string(userUUID)}));
}

Endpoint UserTransferableKeys(std::string_view userUUID) {
  return Route(kGet, "/api/v1/provision/user/{}/keys", {userUUID})
      .Asks(request::Asked::Nothing("keys that name neither the user nor anything sent"));
}

// The only provisioning route here without a user ID among its arguments; whatever identifies the
// user is in the request's body.
Endpoint AcceptUserProvision(const model::AcceptProvisionRequest& request) {
  return Route(kPost, "/api/v1/provision/user/accept")
      .JSON(request)
      .Asks(request::Asked::Nothing("the new user's own acceptance, before the user has a session to read it back"));
}

}  // namespace qx::endpoint
