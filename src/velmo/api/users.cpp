/*
 * Turns each user operation into an endpoint call through the client that the hub's resources
 * share. Single lookups go through GetFound, and the lists go through GetAllFiltered to
 * getAllUsers, which sends its request itself to add a header. Failures travel up as results by
 * way of QX_TRY, except where a not-found reply is turned into an empty answer. Deleting is the
 * one change that may read first, since it has to know whether the trust log is concerned.
 */
#include "velmo/api/users.h"

#include "base/text/strings.h"
#include "core/errors/errors.h"
#include "velmo/api/logged_change.h"

namespace qx::api {

// The record is taken by value: a caller that moves it in pays for no string copies, and one that
// passes its own variable keeps it intact. A field that Person gains has to be listed here as
// well, or it stays at its default.
model::Person PersonOf(model::User user) {
  return {.UUID = std::move(user.UUID),
          .CreatedAt = user.CreatedAt,
          .UpdatedAt = user.UpdatedAt,
          .AttrVersion = user.AttrVersion,
          .KeysetVersion = user.KeysetVersion,
          .State = std::move(user.State),
          .Type = std::move(user.Type),
          .FirstName = std::move(user.FirstName),
          .LastName = std::move(user.LastName),
          .Name = std::move(user.Name),
          .Email = std::move(user.Email),
          .Avatar = std::move(user.Avatar),
          .Language = std::move(user.Language),
          .PubKey = std::move(user.PubKey),
          .Memberships = std::move(user.Memberships),
          .VaultAccess = std::move(user.VaultAccess),
          .CombinedPermissions = user.CombinedPermissions};
}

UserAPI& Hub::Users() { return resource<UserAPI>(); }

Result<model::User> UserAPI::GetByUUID(std::string_view uuid, const Attributes& attributes) const {
  return GetFound(uuid, {}, attributes);
}

Result<model::User> UserAPI::GetFound(std::string_view uuid, std::string_view foundAs,
                                      const Attributes& attributes) const {
  model::User user = QX_TRY(client_.Send<model::User>(endpoint::NewGetUserEndpoint(uuid, attributes, foundAs)));
  // Reached only when the user arrived, as QX_TRY returns any error before it.
  hub_.TellKnown();
  return user;
}

Result<std::optional<model::Person>> UserAPI::GetPerson(std::string_view uuid, const Attributes& attributes) const {
  Result<model::User> user = GetByUUID(uuid, attributes);
  // This test has to come before the QX_TRY below, which would hand the not-found error to the
  // caller. Every other error still takes that way out.
  if (errors::Is(user, errors::kNotFound)) return std::nullopt;
  return PersonOf(QX_TRY(std::move(user)));
}

Result<std::vector<model::PersonPublicKey>> UserAPI::GetPeoplePubKeys(const std::vector<std::string>& uuids) const {
  using Keys = std::vector<model::PersonPublicKey>;
  Result<Keys> keys = client_.Send<Keys>(endpoint::NewGetUserPubKeysEndpoint(uuids));
  // Not found counts as an empty list, not as a failure. Together with replies that are shorter
  // than the request, this means that results cannot be paired with the uuids by index.
  if (errors::Is(keys, errors::kNotFound)) return Keys();
  return keys;
}

Result<endpoint::GetUsersResponse> UserAPI::getAllUsers(const endpoint::UsersFilter& filter) const {
  // Bound and sent in two steps, because the consistency header has to be added to the call.
  request::Request call = QX_TRY(client_.Bind(endpoint::NewGetUsersEndpoint(filter)));
  endpoint::GetUsersResponse reply;
  QX_TRY(call.DoEncryptedWithHeaders(&reply, {{request::kDataConsistencyHeader, request::kEventualConsistency}}));
  return reply;
}

// The lists below all end here. Each fills one field of the filter and leaves the others at their
// defaults.
Result<UserAPI::List> UserAPI::GetAllFiltered(const endpoint::UsersFilter& filter) const {
  return QX_TRY(getAllUsers(filter)).Users;
}

Result<UserAPI::List> UserAPI::GetAll() const {
  // Both types go into one filter, so one request covers them. Users of any other type are not in
  // the result; GetWithType asks for those.
  return GetAllFiltered({.Types = {std::string(model::user_type::kMember), std::string(model::user_type::kGuest)}});
}

Result<UserAPI::List> UserAPI::GetWithType(std::string_view type) const {
  return GetAllFiltered({.Types = {std::string(type)}});
}

Result<UserAPI::List> UserAPI::GetWithState(std::string_view state) const {
  return GetAllFiltered({.States = {std::string(state)}});
}

Result<UserAPI::List> UserAPI::GetByGroup(const model::Group& group) const {
  return GetAllFiltered({.GroupUUID = group.UUID});
}

Result<UserAPI::List> UserAPI::GetByVault(std::string_view vaultUUID) const {
  return GetAllFiltered({.VaultUUID = std::string(vaultUUID)});
}

Result<std::optional<model::PartialUser>> UserAPI::GetByEmail(std::string_view email) const {
  // The filter is a list: an empty one would match everyone, and a comma would start a second address.
  if (email.empty() || text::Contains(email, ',')) return std::nullopt;
  List users = QX_TRY(GetAllFiltered({.Emails = {std::string(email)}}));
  // front() on an empty vector is undefined, so an address without a user has to leave here. When
  // there are several matches the first one is taken.
  if (users.empty()) return std::nullopt;
  return std::move(users.front());
}

Status UserAPI::ChangeName(const model::Person& person) const {
  return client_.Send(endpoint::NewChangeNameEndpoint(person));
}

Status UserAPI::ChangeLanguage(const model::Person& person) const {
  return client_.Send(endpoint::NewChangePreferredLanguageEndpoint(person));
}

// Unlike the name and language changes, which hand over the whole person, this sends just the UUID
// and the new address. The caller therefore puts the proposed address into Email beforehand.
Status UserAPI::ProposeEmailChange(const model::Person& person) const {
  return client_.Send(endpoint::NewProposedEmailChangeEndpoint(person.UUID, person.Email));
}

Status UserAPI::ChangeFarwendMode(std::string_view uuid, bool enable) const {
  // The endpoint takes a list of users, hence the braces around the single UUID.
  return client_.Send(endpoint::ChangeFarwendMode({std::string(uuid)}, enable));
}

Status UserAPI::Suspend(std::string_view uuid, bool deauthorizeDevices, int64_t delaySeconds) const {
  // This and the next two changes of state go through SendRetryingDeadlocks, where the other
  // changes use the plain Send.
  return client_.SendRetryingDeadlocks(endpoint::SuspendPeople(uuid, deauthorizeDevices, delaySeconds));
}

Status UserAPI::SuspendProvisionedUser(std::string_view uuid) const {
  return client_.SendRetryingDeadlocks(endpoint::SuspendProvisionedUser(uuid));
}

Status UserAPI::Reactivate(std::string_view uuid) const {
  return client_.SendRetryingDeadlocks(endpoint::ReactivatePeople(uuid));
}

Status UserAPI::BeginRecovery(const std::vector<std::string>& uuids) const {
  return client_.Send(endpoint::NewBeginUserRecoveryEndpoint(uuids));
}

// The state is looked up before the deletion is sent, and only when there is a trust log, so
// without one this costs no extra lookup. With one, a failed lookup ends the call and nothing is
// deleted; that includes a user the service does not know.
Status UserAPI::Delete(std::string_view uuid) const {
  const auto log = QX_TRY(hub_.TrustLog());
  // The log never heard of someone who was not confirmed.
  const bool logged =
      log && QX_TRY(GetByUUID(uuid), "failed to look up user state before delete").InTrustLogUserState();
  // A null log tells SendUserDeletion that there is nothing to record. The pointer is borrowed:
  // log stays its owner until this call has returned.
  return SendUserDeletion(client_, logged ? log.get() : nullptr, uuid);
}

}  // namespace qx::api
