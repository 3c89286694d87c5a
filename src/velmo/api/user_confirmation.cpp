/*
 * Confirms users who are pending or have accepted a transfer. ConfirmInvitedUser and
 * ConfirmPendingUser take one user each, while ConfirmAll loops over pages of waiting users and
 * gives each page to confirmPage. That sends transferred users through Confirm one by one and
 * gathers the pending ones into a single request. Pending users end up in confirmInvitedUsers,
 * which adds a trust log entry if the account keeps a log.
 */
#include <set>

#include "base/list/list.h"
#include "base/os/file.h"
#include "velmo/api/account.h"
#include "velmo/api/groups.h"
#include "velmo/api/keysets.h"
#include "velmo/api/logged_change.h"
#include "velmo/api/users.h"

namespace qx::api {
namespace {

using Keys = std::vector<model::PersonPublicKey>;

constexpr int kPageSize = 25;
// How long to put up with a replica that lists nobody new, but still counts someone.
constexpr int kMaxIdleRounds = 5;
constexpr time::Duration kIdlePause = 1s;

// One record for each user, in their order; without keys where the service has none.
Result<Keys> getPubKeysByUUID(const UserAPI& users, const std::vector<std::string>& uuids) {
  const Keys listed = QX_TRY(users.GetPeoplePubKeys(uuids));
  Keys keys;
  // Follows the caller's order, not the answer's, because confirmPage pairs keys[i] with users[i].
  // If A and B are asked for and only B is listed, the result is A without keys, then B.
  for (const std::string& uuid : uuids) {
    const auto* found = list::Find(listed, uuid, &model::PersonPublicKey::UUID);
    keys.push_back(found != nullptr ? *found : model::PersonPublicKey{.UUID = uuid});
  }
  return keys;
}

Result<Keys> keysOf(const UserAPI& users, const model::User& user) {
  return QX_TRY(getPubKeysByUUID(users, {user.UUID}), "failed to fetch pub keys for user {}", user.UUID);
}

Status requirePublicKey(const model::PersonPublicKey& user) {
  if (!user.PubKey) return Fail("cannot confirm user {}: missing public key", user.UUID);
  return {};
}

// Only the log needs the keys.
Status confirmInvitedUsers(const Client& client, TrustLogClient* log, const Keys& users,
                           std::vector<model::GroupMembership> memberships) {
  endpoint::ActivatePersonRequest request{.GroupMemberships = std::move(memberships)};
  std::vector<TrustLogAction> actions;
  for (const model::PersonPublicKey& user : users) {
    request.PeopleUUIDs.push_back(user.UUID);
    if (log == nullptr) continue;
    // With a log, one user without keys fails the whole batch before anything is sent.
    if (!user.SPubKey) return Fail("cannot confirm user {}: missing signing key", user.UUID);
    QX_TRY(requirePublicKey(user));
    actions.emplace_back(trustlog_action::AddUser{user.UUID, user.SPubKey->KID, *user.SPubKey, *user.PubKey});
  }
  // The endpoint is built inside the callback because the request must first take in the entry
  // that the log makes.
  return SendLoggedChange(client, log, actions, [&](std::string_view entry) {
    request.TrustLogEntry = entry;
    return endpoint::ConfirmPeople(request);
  });
}

Result<model::Group> teamGroup(const AccountAPI& account) {
  auto team = QX_TRY(account.GetTeamGroup());
  if (!team) return Fail("cannot confirm members for this account");
  return *std::move(team);
}

// Carries no offset, since confirmed users drop out of these states. If the service keeps up, 60
// waiting users take rounds of 25, 25 and 10.
endpoint::UsersFilter awaitingConfirmation() {
  return {.Types = {std::string(model::user_type::kMember), std::string(model::user_type::kGuest)},
          .States = {std::string(model::user_state::kPending), std::string(model::user_state::kTransferAccepted)},
          .Limit = kPageSize};
}

}  // namespace

// Looks up the keys even if there is no log, so a failed lookup stops the confirmation either way.
// The memberships go out as the caller gave them.
Status UserAPI::ConfirmInvitedUser(const model::User& user, std::vector<model::GroupMembership> memberships) const {
  const Keys keys = QX_TRY(keysOf(*this, user));
  const auto log = QX_TRY(hub_.TrustLog());
  return confirmInvitedUsers(client_, log.get(), keys, std::move(memberships));
}

Status UserAPI::ConfirmPendingUser(const model::User& user) const {
  std::vector<model::GroupMembership> memberships;
  if (user.Type == model::user_type::kMember) {
    const model::Group team = QX_TRY(teamGroup(hub_.Account()));
    memberships.push_back(QX_TRY(hub_.Groups().NewGroupMembership(team, user, model::membership_role::kMember)));
  }
  const auto log = QX_TRY(hub_.TrustLog());
  // Without a log, a record with just the UUID will do and the lookup is saved.
  const Keys keys = log ? QX_TRY(keysOf(*this, user)) : Keys{{.UUID = user.UUID}};
  return confirmInvitedUsers(client_, log.get(), keys, std::move(memberships));
}

// Fails before confirming anyone if there is no team group or its keyset is not at hand, even when
// only guests are waiting.
Status UserAPI::ConfirmAll(const std::function<void(ConfirmProgress)>& progress) const {
  const model::Group team = QX_TRY(teamGroup(hub_.Account()));
  const auto details = QX_TRY(hub_.Account().GetProvisioningAccountDetails({}));
  const auto held = QX_TRY(hub_.KeysetController().KeysetWithKID(team.ActiveKeysetUUID));
  if (!held) return Fail("unable to find group keyset with UUID {}", team.ActiveKeysetUUID);
  const crypto::KeysetV1* teamKeyset = QX_TRY(held->AsV1(), "group keyset {}", team.ActiveKeysetUUID);

  std::set<std::string> confirmed;
  uint32_t total = 0;
  int idleRounds = 0;
  while (true) {
    endpoint::GetUsersResponse page = QX_TRY(getAllUsers(awaitingConfirmation()));
    if (page.TotalCount == 0) break;
    // Kept from the first count, so progress has a fixed total. Users who start waiting later can
    // push the confirmed count past it.
    if (total == 0) total = page.TotalCount;

    // A lagging answer may still list users from earlier rounds, who must not be confirmed twice.
    std::erase_if(page.Users, [&](const model::PartialUser& user) { return confirmed.contains(user.UUID); });
    if (page.Users.empty()) {
      // Rounds one to four sleep and the fifth fails, so a stuck count is given about four
      // seconds. Any round with new users starts the count afresh.
      if (++idleRounds == kMaxIdleRounds) {
        return Fail("the service still counts {} unconfirmed user(s), but lists none that is left to confirm",
                    page.TotalCount);
      }
      client_.Clock().Sleep(kIdlePause);
      continue;
    }
    idleRounds = 0;
    QX_TRY(confirmPage(page.Users, details.AccountType, team.UUID, *teamKeyset));
    for (const model::PartialUser& user : page.Users) confirmed.insert(user.UUID);
    if (progress) progress({total, static_cast<uint32_t>(confirmed.size())});
  }
  Ignore(os::Stderr().Write("\n"));
  return {};
}

Status UserAPI::confirmPage(const List& users, std::string_view accountType, std::string_view teamUUID,
                            const crypto::KeysetV1& teamKeyset) const {
  std::vector<std::string> uuids;
  for (const model::PartialUser& user : users) uuids.push_back(user.UUID);
  const Keys keys = QX_TRY(getPubKeysByUUID(*this, uuids));
  // The whole page is checked first, so a missing key stops it before any of its users is
  // confirmed.
  for (const model::PersonPublicKey& key : keys) QX_TRY(requirePublicKey(key));

  Keys pending;
  std::vector<model::GroupMembership> memberships;
  for (size_t i = 0; i < users.size(); ++i) {
    // Given the filter, these users have accepted a transfer. They are confirmed right away, ahead
    // of the pending ones.
    if (users[i].State != model::user_state::kPending) {
      QX_TRY(Confirm(accountType, keys[i]));
      continue;
    }
    pending.push_back(keys[i]);
    // The team's keyset would open its vaults to a guest.
    if (users[i].Type != model::user_type::kMember) continue;
    memberships.push_back(
        QX_TRY(GroupAPI::NewGroupMembershipWithKeys(teamUUID, teamKeyset, keys[i], model::membership_role::kMember)));
  }
  // A page without pending users needs no trust log.
  if (pending.empty()) return {};
  const auto log = QX_TRY(hub_.TrustLog());
  return confirmInvitedUsers(client_, log.get(), pending, std::move(memberships));
}

}  // namespace qx::api
