/*
 * Reads people's records, edits them and moves them through their states. A handler checks the
 * caller's permission where it asks for one, then looks the users up by ID; for whole lists
 * usersInStates does so, and turns the request down unless everyone named is in a permitted state.
 * A user's state is written through moveTo, so that the record's version and time follow it.
 * Deletion is such a move too: the record stays among the stored users, and what hung on it goes.
 */
#include <algorithm>

#include "base/list/list.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "sandbox/service/grants.h"
#include "sandbox/service/permissions.h"
#include "sandbox/service/trust_log.h"

namespace qx::sandbox {
namespace {

namespace user_state = model::user_state;
using Users = std::vector<User*>;

// For edits of the record itself. FarwendMode lies outside Record, and changeFarwendMode leaves
// the version alone.
void touch(User& user) {
  ++user.Record.AttrVersion;
  user.Record.UpdatedAt = Now();
}

void moveTo(User& user, std::string_view state) {
  user.Record.State = state;
  touch(user);
}

// All of them, or the refusal for the first who is not in one of the states.
Result<Users> usersInStates(const Call& call, const std::vector<std::string>& uuids, std::string_view states) {
  // Because an empty list fails here, callers can take front() of the result.
  if (uuids.empty()) return Fail("the request names nobody");
  Users users;
  for (const std::string& uuid : uuids) {
    User* user = QX_TRY(call.FindUser(uuid));
    // The permitted states are letters run together: with "13A" a user in state "3" passes and one
    // in state "5" fails. An empty string lets every state through, though FindUser has by then
    // answered 404 for a deleted user.
    if (!states.empty() && !text::Contains(states, user->Record.State)) {
      return Fail("user {} is in state {}", uuid, user->Record.State);
    }
    users.push_back(user);
  }
  return users;
}

template <class T = std::vector<std::string>>
Result<T> member(const Call& call, std::string_view key) {
  // The body is decoded afresh for each key, so a handler can pick out single members without a
  // record type for the request.
  const auto body = QX_TRY(call.Read<json::Value>());
  return json::FromValue<T>(body[key]);
}

Result<Reply> get(Call& call) {
  // Find, unlike FindUser, also returns deleted users, so their records can still be fetched by
  // ID.
  return call.Stored.UserRecord(*QX_TRY(Find(call.Stored.Users, call.Args[0])), call.Words());
}

Result<Reply> publicKeys(Call& call) {
  std::vector<model::PersonPublicKey> keys;
  for (const std::string& uuid : call.Words("uuids")) {
    // Unknown and deleted users are passed over: three IDs with one unknown among them give two
    // keys. The 404 below is for when no key is left.
    if (const User* user = call.FindUser(uuid).value_or(nullptr)) {
      keys.push_back({uuid, user->Keyset.PubKey, user->Keyset.SPubKey});
    }
  }
  if (keys.empty()) return Refusal(404);
  return keys;
}

// Deleted users are listed only when their state is asked for.
bool fitsQuery(const Call& call, const model::User& user) {
  // A parameter that is absent or has no words filters nothing; otherwise one of its words has to
  // equal the whole value, whatever the case.
  const auto fits = [&](std::string_view key, std::string_view value) {
    const std::set<std::string> words = call.Words(key);
    return words.empty() ||
           std::any_of(words.begin(), words.end(), [&](auto& word) { return text::EqualFold(word, value); });
  };
  const url::Values query = call.Request.Target.Query();
  // An empty "states=" also lets deleted users in: Has is true, and fits then finds no words to
  // filter by.
  if (user.State == user_state::kDeleted && !query.Has("states")) return false;
  if (query.Has("group") && !call.Stored.Reaches(query.Get("group"), user.UUID)) return false;
  if (query.Has("vault")) {
    const auto entries = call.Stored.EntriesOf(user.UUID);
    const auto isOnVault = [&](const model::VaultAccess& entry) { return entry.VaultUUID == query.Get("vault"); };
    if (std::none_of(entries.begin(), entries.end(), isOnVault)) return false;
  }
  // Name and address are searched as one text, so a search can run across the space between them.
  return fits("types", user.Type) && fits("states", user.State) && fits("emails", user.Email) &&
         text::Contains(text::ToLower(user.Name + " " + user.Email), text::ToLower(query.Get("search")));
}

Result<Reply> list(Call& call) {
  std::vector<model::PartialUser> users;
  for (const auto& [id, user] : call.Stored.Users) {
    if (fitsQuery(call, user.Record)) users.push_back(Summary(call.Stored.UserRecord(user)));
  }
  std::stable_sort(users.begin(), users.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
  const size_t total = users.size();
  // The total is taken before the cut: five matches and limit=2 give two users and a totalCount of
  // 5. The minimum keeps a larger limit from padding the list with blank users, and a limit that
  // does not parse means all of them.
  users.resize(std::min<size_t>(total, text::ParseUint(call.Request.Target.Query().Get("limit")).value_or(total)));
  return json::Object{{"users", json::ToValue(users)}, {"totalCount", json::ToValue(total)}};
}

Result<User*> editableUser(const Call& call, std::string_view uuid) {
  // People may edit themselves without the permission; it is asked for only when the record is
  // somebody else's.
  if (uuid != call.Session->UserUUID) QX_TRY(call.Require(kChangePersonName));
  return call.FindUser(uuid);
}

Result<Reply> changeName(Call& call) {
  const auto person = QX_TRY(call.Read<model::Person>());
  User* user = QX_TRY(editableUser(call, person.UUID));
  // A client sends either the full name or its two parts, and may leave the other as it was.
  const std::string parts = model::PartialUser{.FirstName = person.FirstName, .LastName = person.LastName}.FullName();
  // The full name wins if it differs from the stored one, or if there are no parts. Stored "Kim
  // Old", sent "Kim Old" with parts that make "Kim New": the name is as it was, so the parts give
  // the new one.
  const std::string name =
      parts.empty() || (!person.Name.empty() && person.Name != user->Record.Name) ? person.Name : parts;
  if (name.empty()) return Fail("the name is empty");
  Rename(user->Record, name);
  touch(*user);
  return Reply();
}

Result<Reply> changeLanguage(Call& call) {
  const auto person = QX_TRY(call.Read<model::Person>());
  User* user = QX_TRY(editableUser(call, person.UUID));
  user->Record.Language = person.Language;
  touch(*user);
  return Reply();
}

Result<Reply> proposeEmail(Call& call) {
  const User* user = QX_TRY(editableUser(call, QX_TRY(member<std::string>(call, "userUuid"))));
  const auto email = QX_TRY(member<std::string>(call, "email"));
  QX_TRY(CheckEmailAddress(email));
  // The user's own present address is taken too, so proposing it again is a 409.
  if (call.Stored.UserByEmail(email) != nullptr) return Refusal(409);
  // This only stores the proposal; the user's record keeps its address.
  call.Stored.EmailChanges.push_back({.UUID = NewID(), .State = "P", .Email = email, .PrevEmail = user->Record.Email});
  return Reply();
}

// A route holds a plain function pointer, which can carry no argument, so the mode is a template
// parameter.
template <bool On>
Result<Reply> changeFarwendMode(Call& call) {
  for (const std::string& uuid : QX_TRY(member(call, "uuids"))) QX_TRY(editableUser(call, uuid))->FarwendMode = On;
  return Reply();
}

Result<Reply> suspend(Call& call) {
  QX_TRY(call.Require(kSuspendPerson));
  // The delay is read only when devices are to be signed out at all. With any delay but 0 the
  // devices stay where they are.
  const bool atOnce =
      QX_TRY(member<bool>(call, "shouldDeauthDevices")) && QX_TRY(member<int64_t>(call, "deviceDeauthDelay")) == 0;
  for (User* user : QX_TRY(usersInStates(call, QX_TRY(member(call, "peopleUuids")), "13A"))) {
    if (user == &call.Me() || user->ServiceAccount) return Refusal(403);
    // A user whose transfer is unfinished gets a suspended state of its own.
    moveTo(*user, user->Transfer ? user_state::kTransferSuspended : user_state::kSuspended);
    if (atOnce) user->RemovedDevices.merge(user->Devices);
  }
  return Reply();
}

Result<Reply> suspendProvisioned(Call& call) {
  QX_TRY(call.Require(model::kPermissionProvisionPeople));
  User* user = QX_TRY(usersInStates(call, call.Args, "3AN")).front();
  // Read before moveTo overwrites the state it depends on.
  const bool byBridge = user->Record.State == user_state::kProvisioned;
  moveTo(*user, byBridge         ? user_state::kProvisionSuspended
                : user->Transfer ? user_state::kTransferSuspended
                                 : user_state::kSuspended);
  return Reply();
}

Result<Reply> reactivate(Call& call) {
  QX_TRY(call.Require(kSuspendPerson));
  User* user = QX_TRY(usersInStates(call, call.Args, "5S")).front();
  // The way back depends on Transfer, not on which suspended state the user was in: while the
  // handover is unfinished the user returns to its started step.
  moveTo(*user, user->Transfer ? user_state::kTransferStarted : user_state::kActive);
  return Reply();
}

Result<Reply> beginRecovery(Call& call) {
  QX_TRY(call.Require(kRecoverAccounts));
  // The path holds the IDs as one comma-separated argument.
  for (User* user : QX_TRY(usersInStates(call, text::Split(call.Args[0], ","), "1A"))) {
    moveTo(*user, user_state::kRecoveryStarted);
  }
  return Reply();
}

// Members, and only they, have to join the team as they are confirmed.
Result<Reply> confirm(Call& call) {
  QX_TRY(call.Require(kAddPerson));
  const Users users = QX_TRY(usersInStates(call, QX_TRY(member(call, "peopleUuids")), user_state::kPending));
  const auto memberships = QX_TRY(member<std::vector<model::GroupMembership>>(call, "groupMemberships"));
  std::set<const User*> inTeam;
  for (const model::GroupMembership& membership : memberships) {
    const User* user = QX_TRY(call.FindUser(membership.MemberUUID));
    const model::Group* group = QX_TRY(call.FindGroup(membership.GroupUUID));
    // Nobody may be slipped into a group here who is not in the list being confirmed.
    if (!list::Contains(users, user)) return Fail("{} is not being confirmed", user->Record.UUID);
    QX_TRY(CheckAddressed(membership, *group, user->Keyset.UUID));
    if (group->Type == model::group_type::kTeamMembers) inTeam.insert(user);
  }
  for (const User* user : users) {
    // Fails both ways: for a member without a team membership, and for anyone else who has one.
    if (inTeam.contains(user) != (user->Record.Type == model::user_type::kMember)) {
      return Fail("the team membership of {} does not fit the user's type", user->Record.UUID);
    }
  }
  // Logging can fail, so it comes after the checks and before the first change; a failure leaves
  // the users pending and the groups as they were.
  QX_TRY(LogChange(call, "AddUser", QX_TRY(member(call, "peopleUuids"))));
  for (const model::GroupMembership& membership : memberships) call.Stored.Join(membership);
  for (User* user : users) moveTo(*user, user_state::kActive);
  return Reply();
}

// Vaults of the user's own go first, while the user's entries still lead to them; DropAccess then
// clears access to the vaults that remain. The user is not removed from the map, which keeps the
// reference to the UUID valid to the end.
void erase(State& state, User& user) {
  const std::string& uuid = user.Record.UUID;
  for (const model::VaultAccess& entry : state.EntriesOf(uuid)) {
    const std::string& type = state.Vaults.at(entry.VaultUUID).Record.Type;
    if (type == model::vault_type::kPersonal || type == model::vault_type::kTransfer)
      state.Vaults.erase(entry.VaultUUID);
  }
  for (auto& [id, group] : state.Groups) state.Leave(group, uuid);
  for (auto& [type, store] : state.Objects) {
    std::erase_if(store.Data, [&](const model::ObjectDataTransition& copy) { return copy.ObjectUUID == uuid; });
  }
  state.DropAccess(uuid);
  moveTo(user, user_state::kDeleted);
}

// A person who can still sign in has to be suspended first.
Result<Reply> remove(Call& call) {
  QX_TRY(call.Require(kDeletePerson));
  // The empty string defers the test of states to the loop below, which exempts service accounts.
  const Users users = QX_TRY(usersInStates(call, QX_TRY(member(call, "uuids")), ""));
  for (const User* user : users) {
    if (!user->ServiceAccount && !text::Contains("345BPSTV", user->Record.State)) {
      return Fail("user {} is in state {}", user->Record.UUID, user->Record.State);
    }
  }
  std::vector<std::string> logged;  // those who were never confirmed are not in the log
  for (const User* user : users) {
    // "P" and "V" are among the states that may be removed but not here, so such users are erased
    // without being named in the log.
    if (text::Contains("12345ABMNST", user->Record.State)) logged.push_back(user->Record.UUID);
  }
  QX_TRY(LogChange(call, "RemoveUser", logged));
  for (User* user : users) erase(call.Stored, *user);
  return Reply();
}

}  // namespace

Routes PeopleRoutes() {
  return {
      {"GET /api/v2/user/pubkeys", publicKeys},
      {"GET /api/v2/user/*", get},
      {"GET /api/v2/users", list},
      {"POST /api/v1/person/name", changeName},
      {"POST /api/v1/person/language", changeLanguage},
      {"POST /api/v1/emailchange/propose", proposeEmail},
      {"PUT /api/v1/people/enablefarwend", changeFarwendMode<true>},
      {"PUT /api/v1/people/disablefarwend", changeFarwendMode<false>},
      {"PUT /api/v2/people/suspend", suspend},
      {"PUT /api/v2/provision/user/*/suspend", suspendProvisioned},
      {"PUT /api/v1/people/reactivate/*", reactivate},
      {"PUT /api/v1/recover/begin/*", beginRecovery},
      {"PUT /api/v2/people/confirm", confirm},
      {"DELETE /api/v3/people", remove},
  };
}

}  // namespace qx::sandbox
