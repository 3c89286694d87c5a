#include <utility>

#include "sandbox/service/grants.h"
#include "sandbox/service/permissions.h"
#include "sandbox/service/trust_log.h"

namespace qx::sandbox {
namespace {

constexpr size_t kMaxChanges = 100;

struct MembershipChange {
  std::vector<model::GroupMembership> Add;
  std::vector<std::string> Remove;

  static void Describe(auto& self, auto& field) {
    field("add", self.Add);
    field("remove", self.Remove);
  }
};

Result<model::Group*> managedGroup(const Call& call) {
  model::Group* group = QX_TRY(call.FindGroup(call.Args[0]));
  QX_TRY(RequireManagerOf(call, *group));
  return group;
}

Result<Reply> changed(model::Group& group) {
  ++group.AttrVersion;
  group.UpdatedAt = Now();
  return Reply();
}

Result<Reply> get(Call& call) {
  return call.Stored.GroupRecord(*QX_TRY(Find(call.Stored.Groups, call.Args[0])), call.Words());
}

Result<Reply> create(Call& call) {
  QX_TRY(call.Require(kManageGroups));
  auto group = QX_TRY(call.Read<model::Group>());
  if (call.Stored.Groups.contains(group.UUID)) return Refusal(409);
  if (!group.IsUserDefined() || group.Permissions != 0 || !group.PubKey ||
      group.PubKey->KID != group.ActiveKeysetUUID) {
    return Fail("that is no new group");
  }
  const model::Group* recovery = call.Stored.GroupByType(model::group_type::kRecovery);
  if (recovery == nullptr || !group.RecoverableKeyset ||
      group.RecoverableKeyset->EncryptedBy != recovery->ActiveKeysetUUID) {
    return Fail("the group cannot be recovered");
  }
  const auto members = std::exchange(group.Memberships, {});
  if (members.size() != 1 || members[0].MemberUUID != call.Session->UserUUID) {
    return Fail("a new group's only member is its creator");
  }
  QX_TRY(CheckAddressed(members[0], group, call.Me().Keyset.UUID));
  QX_TRY(LogChange(call, "AddGroup", {group.UUID}));

  group.State = model::group_state::kActive;
  group.AttrVersion = 1;
  group.CreatedAt = group.UpdatedAt = Now();
  call.Stored.Groups[group.UUID] = group;
  call.Stored.Join(members[0]);
  return Reply();
}

Result<Reply> remove(Call& call) {
  model::Group* group = QX_TRY(managedGroup(call));
  if (!group->IsUserDefined()) return Refusal(403);
  QX_TRY(LogChange(call, "RemoveGroup", {group->UUID}));
  while (!group->Memberships.empty()) call.Stored.Leave(*group, group->Memberships.back().MemberUUID);
  call.Stored.DropAccess(group->UUID);
  group->State = model::group_state::kDeleted;
  return changed(*group);
}

Result<Reply> updateAttributes(Call& call) {
  model::Group* group = QX_TRY(managedGroup(call));
  const auto sent = QX_TRY(call.Read<model::Group>());
  if (!sent.Memberships.empty() || !sent.VaultAccess.empty()) return Fail("those are not only attributes");
  group->Name = sent.Name;
  group->Desc = sent.Desc;
  return changed(*group);
}

Result<Reply> updatePermissions(Call& call) {
  QX_TRY(call.Require(kManageGroups));
  model::Group* group = QX_TRY(call.FindGroup(call.Args[0]));
  group->Permissions = QX_TRY(call.Read<model::Group>()).Permissions;
  for (const auto& membership : group->Memberships) ++call.Stored.Users.at(membership.MemberUUID).Record.AttrVersion;
  return changed(*group);
}

Result<Reply> changeRole(Call& call) {
  model::Group* group = QX_TRY(managedGroup(call));
  const std::string& role = call.Args[2];
  if (role != model::membership_role::kManager && role != model::membership_role::kMember) {
    return Fail("there is no role {}", Quote(role));
  }
  for (model::GroupMembership& membership : group->Memberships) {
    if (membership.MemberUUID != call.Args[1]) continue;
    membership.Role = role;
    membership.UpdatedAt = Now();
    ++membership.Version;
    return Reply();
  }
  return Refusal(404);
}

Result<Reply> changeMembers(Call& call) {
  model::Group* group = QX_TRY(managedGroup(call));
  const auto change = QX_TRY(call.Read<MembershipChange>());
  if (change.Add.size() + change.Remove.size() > kMaxChanges) {
    return Fail("a batch holds at most {} changes", kMaxChanges);
  }
  for (const model::GroupMembership& membership : change.Add) {
    const User* user = QX_TRY(call.FindUser(membership.MemberUUID));
    if (user->Record.State == model::user_state::kPending) return Refusal(kNotConfirmed);
    if (call.Stored.Reaches(group->UUID, membership.MemberUUID)) return Refusal(409);
    QX_TRY(CheckAddressed(membership, *group, user->Keyset.UUID));
  }
  for (const model::GroupMembership& membership : change.Add) call.Stored.Join(membership);
  for (const std::string& uuid : change.Remove) call.Stored.Leave(*group, uuid);
  return Reply();
}

}  // namespace

Routes GroupRoutes() {
  return {
      {"GET /api/v2/group/*", get},
      {"POST /api/v1/group", create},
      {"DELETE /api/v2/group/*", remove},
      {"PUT /api/v1/group/*/attrs", updateAttributes},
      {"PUT /api/v1/group/*/permissions", updatePermissions},
      {"PATCH /api/v1/group/*/person/*/role/*", changeRole},
      {"PATCH /api/v3/group/*/membership", changeMembers},
  };
}

}  // namespace qx::sandbox
