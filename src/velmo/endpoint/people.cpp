#include "velmo/endpoint/people.h"

#include "base/text/strings.h"
#include "records/model/provisioning.h"
#include "velmo/endpoint/route.h"

namespace qx::endpoint {
namespace {

struct ProposeEmailChangeRequest {
  std::string UserUUID;
  std::string Email;

  static void Describe(auto& self, auto& field) {
    field("userUuid", self.UserUUID);
    field("email", self.Email);
  }
};

struct SuspendPersonRequest {
  std::vector<std::string> PeopleUUIDs;
  bool ShouldDeauthDevices = false;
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

}  // namespace

Endpoint NewGetUserEndpoint(std::string_view userUUID, const Attributes& attributes) {
  return Route(kGet, "/api/v2/user/{}", {userUUID}).Attrs(attributes).Asks(request::Asked::Object(userUUID));
}

Endpoint NewGetUsersEndpoint(const UsersFilter& filter) {
  return Route(kGet, "/api/v2/users")
      .Query("types", text::Join(filter.Types, ","))
      .Query("states", text::Join(filter.States, ","))
      .Query("emails", text::Join(filter.Emails, ","))
      .Query("group", filter.GroupUUID)
      .Query("vault", filter.VaultUUID)
      .Query("search", filter.SearchTerm)
      .Query("limit", filter.Limit > 0 ? std::to_string(filter.Limit) : "")
      .Attrs(filter.Attributes);
}

Endpoint NewGetUserPubKeysEndpoint(const std::vector<std::string>& userUUIDs) {
  return Route(kGet, "/api/v2/user/pubkeys").QueryEvenIfEmpty("uuids", text::Join(userUUIDs, ","));
}

Endpoint NewProposedEmailChangeEndpoint(std::string_view userUUID, std::string_view email) {
  return Route(kPost, "/api/v1/emailchange/propose")
      .JSON(ProposeEmailChangeRequest{std::string(userUUID), std::string(email)});
}

Endpoint NewChangeNameEndpoint(const model::Person& person) { return Route(kPost, "/api/v1/person/name").JSON(person); }

Endpoint NewChangePreferredLanguageEndpoint(const model::Person& person) {
  return Route(kPost, "/api/v1/person/language").JSON(person);
}

Endpoint SuspendPeople(std::string_view personUUID, bool deauthorizeDevices, int64_t delay) {
  return Route(kPut, "/api/v2/people/suspend")
      .JSON(SuspendPersonRequest{{std::string(personUUID)}, deauthorizeDevices, delay});
}

Endpoint ReactivatePeople(std::string_view personUUID) {
  return Route(kPut, "/api/v1/people/reactivate/{}", {personUUID});
}

Endpoint ChangeFarwendMode(const std::vector<std::string>& userUUIDs, bool enable) {
  return Route(kPut, enable ? "/api/v1/people/enablefarwend" : "/api/v1/people/disablefarwend")
      .JSON(ChangeFarwendModePayload{userUUIDs});
}

Endpoint NewBeginUserRecoveryEndpoint(const std::vector<std::string>& userUUIDs) {
  return Route(kPut, "/api/v1/recover/begin/{}", {userUUIDs});
}

Endpoint ConfirmPeople(const ActivatePersonRequest& request) {
  return Route(kPut, "/api/v2/people/confirm").JSON(request);
}

Endpoint DeletePeople(const DeletePeopleRequest& request) { return Route(kDelete, "/api/v3/people").JSON(request); }

Endpoint GetUsersMissingSigningKey() { return Route(kGet, "/api/v1/users/missing-signing-key"); }

Endpoint BuildSigningKeyCache() { return Route(kPost, "/api/v1/users/missing-signing-key/build-cache"); }

Endpoint SuspendProvisionedUser(std::string_view userUUID) {
  return Route(kPut, "/api/v2/provision/user/{}/suspend", {userUUID});
}

Endpoint CreateUserProvision(const model::ProvisionedUserRequest& request) {
  // The service gives the user its ID; the new account key's ID is as fresh.
  const std::vector<request::SentMember> sent = {
      {.Name = "email", .Value = request.User.Email},
      {.Name = "accountKeyUuid", .Value = request.User.AccountKeyUUID, .IfCarried = true},
  };
  return Route(kPost, "/api/v1/provision/user").JSON(request).Asks(request::Asked::Created("", sent));
}

Endpoint StartUserProvision(std::string_view userUUID, bool withToken) {
  return Route(kPut, "/api/v1/provision/user/{}/start", {userUUID}).Query("token", withToken ? "true" : "");
}

Endpoint CompleteUserProvision(std::string_view userUUID, const model::ProvisionedUserCompletionRequest& completion) {
  return Route(kPut, "/api/v1/provision/user/{}/complete", {userUUID}).JSON(completion);
}

Endpoint UserTransferableKeys(std::string_view userUUID) {
  return Route(kGet, "/api/v1/provision/user/{}/keys", {userUUID});
}

Endpoint AcceptUserProvision(const model::AcceptProvisionRequest& request) {
  return Route(kPost, "/api/v1/provision/user/accept").JSON(request);
}

}  // namespace qx::endpoint
