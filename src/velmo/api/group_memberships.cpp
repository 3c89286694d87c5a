/*
 * Builds and changes group memberships. A new member needs the group's keyset encrypted with their
 * own public key, so NewGroupMembership and BulkGroupMembershipChangeReq first obtain that keyset
 * through getActiveGroupKeyset and then encrypt it for each person. The former only returns a
 * record, while the latter passes its additions and removals on to PatchGroupMemberships, which
 * sends them in batches. Changing a role touches no keys and is a single request.
 */
#include <algorithm>
#include <iterator>

#include "core/errors/errors.h"
#include "velmo/api/client.h"
#include "velmo/api/groups.h"
#include "velmo/api/keysets.h"
#include "velmo/api/server_error.h"

namespace qx::api {
namespace {

using endpoint::GroupMembershipAddition;
using endpoint::GroupMembershipChangeRequest;

constexpr size_t kBatchTotal = 100;
// What each list may claim while the other is long enough to fill the rest.
constexpr size_t kHalfShare = kBatchTotal / 2;

// A person without a public key is an error and not skipped, since there would be nothing to
// encrypt the group's keyset with.
Result<crypto::RSAPublicKey> publicKeyOf(const model::PersonPublicKey& person) {
  if (!person.PubKey) return Fail("user {} has no public key", person.UUID);
  return AsServerError(crypto::RSAPublicKeyFromJWK(*person.PubKey), "failed to RSAPublicKeyFromJWK");
}

// All or nothing: the first person whose key is missing or unusable fails the whole list, and as
// this runs before any request, no one has been added by then.
Result<std::vector<GroupMembershipAddition>> buildGroupMembershipAdditions(
    const std::vector<model::PersonPublicKey>& people, const crypto::KeysetV1& keyset, const model::Group& group) {
  std::vector<GroupMembershipAddition> additions;
  for (const model::PersonPublicKey& person : people) {
    const auto key = QX_TRY(publicKeyOf(person));
    auto encrypted = QX_TRY(AsServerError(keyset.EncryptSelf(key), "failed to encrypt group keyset with public key"));
    additions.push_back({person.UUID, group.UUID, std::string(model::membership_role::kMember), std::move(encrypted)});
  }
  return additions;
}

// Moves up to limit elements out of the list and erases the emptied places, so the list shrinks to
// what is still to be sent. A limit beyond the list's size takes everything.
template <class T>
std::vector<T> takeFront(std::vector<T>& list, size_t limit) {
  const auto end = list.begin() + static_cast<ptrdiff_t>(std::min(limit, list.size()));
  std::vector<T> front(std::make_move_iterator(list.begin()), std::make_move_iterator(end));
  list.erase(list.begin(), end);
  return front;
}

// Each list gets half of the batch, and whatever the other leaves of its own half.
GroupMembershipChangeRequest takeBatch(GroupMembershipChangeRequest& change) {
  GroupMembershipChangeRequest batch;
  // Additions are limited by the removals still waiting, and removals then by the additions really
  // taken, so this order matters. With 30 additions and 200 removals, the first limit is 50 and
  // takes 30, which leaves 70 places for removals. With 120 of each, the batches hold 50 and 50,
  // 50 and 50, then 20 and 20.
  batch.Add = takeFront(change.Add, kBatchTotal - std::min(change.Remove.size(), kHalfShare));
  batch.Remove = takeFront(change.Remove, kBatchTotal - batch.Add.size());
  return batch;
}

}  // namespace

Result<model::GroupMembership> GroupAPI::NewGroupMembership(const model::Group& group, const model::User& user,
                                                            model::GroupMembershipRole role) const {
  if (user.BelongsToGroup(group.UUID)) {
    return errors::WrapValidationError(Fail("{} is already a member of the {} group.", user.Email, Quote(group.Name)),
                                       "api.NewGroupMembership found user in user.BelongsToGroup");
  }
  const auto keyset = QX_TRY(getActiveGroupKeyset(group));
  return NewGroupMembershipWithKeys(group.UUID, keyset, {.UUID = user.UUID, .PubKey = user.PubKey}, role);
}

// Works from the keyset it is given and so needs neither the hub nor a request. The member's key
// is the only thing checked; whether the person already belongs to the group is for the caller to
// know, as NewGroupMembership does.
Result<model::GroupMembership> GroupAPI::NewGroupMembershipWithKeys(std::string_view groupUUID,
                                                                    const crypto::KeysetV1& groupKeyset,
                                                                    const model::PersonPublicKey& member,
                                                                    model::GroupMembershipRole role) {
  const auto key = QX_TRY(publicKeyOf(member));
  auto encrypted = QX_TRY(groupKeyset.EncryptSelf(key));
  // Read once, so that both times of the new record are equal.
  const time::Time now = time::Time::Now();
  return model::GroupMembership{.GroupUUID = std::string(groupUUID),
                                .MemberUUID = member.UUID,
                                .CreatedAt = now,
                                .UpdatedAt = now,
                                .State = std::string(model::group_state::kActive),
                                .Role = std::string(role),
                                .Keyset = std::move(encrypted)};
}

// Tries the signed-in user's own keysets first, then the copy that the recovery keyset can open.
// An error in the first lookup is returned as it is; only a null, meaning the keyset is not held,
// leads on to recovery.
Result<crypto::KeysetV1> GroupAPI::getActiveGroupKeyset(const model::Group& group) const {
  KeysetController& keysets = hub_.KeysetController();
  if (const auto held = QX_TRY(keysets.KeysetWithKID(group.ActiveKeysetUUID))) return *QX_TRY(held->AsV1());

  // Failing to read the group or to find the recovery keyset is not reported as such: both fall
  // through to the permission error below. Once a recovery keyset is found, however, a failed
  // decryption is returned itself.
  const Result<model::Group> read = GetByUUID(group.UUID, {model::group_attr::kRecoverableKeyset});
  if (read && read->RecoverableKeyset) {
    const auto recovery = keysets.KeysetWithKID(read->RecoverableKeyset->EncryptedBy).value_or(nullptr);
    if (recovery) return read->RecoverableKeyset->DecryptV1(*recovery);
  }
  return errors::WrapAuthorizationError(Fail("You don't have permission to add users to this group."),
                                        "api.getActiveGroupKeyset failed to ga.GetByUUID");
}

Status GroupAPI::UpdateGroupMembershipRole(const model::User& user, const model::Group& group,
                                           model::GroupMembershipRole role) const {
  return AsServerError(client_.Send(endpoint::UpdateGroupMembershipRole(group.UUID, user.UUID, role)),
                       "failed to UpdateGroupMembershipRole");
}

Status GroupAPI::BulkGroupMembershipChangeReq(const std::vector<model::PersonPublicKey>& add,
                                              const std::vector<std::string>& remove, const model::Group& group) const {
  const auto keyset = QX_TRY(getActiveGroupKeyset(group));
  auto additions = QX_TRY(
      AsServerError(buildGroupMembershipAdditions(add, keyset, group), "failed to buildGroupMembershipAdditions"));
  // PatchGroupMemberships would send a request even for an empty change, so that case ends here.
  if (additions.empty() && remove.empty()) return {};
  return AsServerError(PatchGroupMemberships(group, {std::move(additions), remove}), "failed to PatchGroupMemberships");
}

// Takes its own copy of the change, which takeBatch uses up. Each round removes at least one entry
// while any are left, so the loop ends.
Status GroupAPI::PatchGroupMemberships(const model::Group& group, GroupMembershipChangeRequest change) const {
  do {
    QX_TRY(client_.Send(endpoint::UpdateGroupMemberships(group.UUID, takeBatch(change))));
  } while (!change.Add.empty() || !change.Remove.empty());
  return {};
}

}  // namespace qx::api
