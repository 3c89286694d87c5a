#include "command/group/membership.h"

#include <map>

#include "secrets/search/people.h"
#include "velmo/api/users.h"

namespace qx::command {

Result<UserAndGroup> FindUserAndGroup(velmo::API& api, std::string_view userQuery, std::string_view groupQuery) {
  using namespace model::user_attr;
  auto user = QX_TRY(search::UserFromQuery(api, userQuery, {kPubkey, kGroups, kVaultAccess}));
  auto group = QX_TRY(search::OptionalGroupFromQuery(api, groupQuery));
  if (!group) {
    return Fail("group \"{}\" does not exist in this account. To get a list of your groups run `qx group list`",
                groupQuery);
  }
  return UserAndGroup{std::move(user), std::move(*group)};
}

Result<std::vector<output::GroupUser>> UsersForGroup(velmo::API& api, std::string_view groupQuery) {
  const auto group = QX_TRY(search::GroupFromQuery(api, groupQuery, {model::group_attr::kMemberships}));
  const auto users = QX_TRY(api.Users().GetByGroup(group));

  std::map<std::string_view, std::string_view> roles;
  for (const model::GroupMembership& membership : group.Memberships) roles[membership.MemberUUID] = membership.Role;
  std::vector<output::GroupUser> records;
  records.reserve(users.size());
  for (const model::PartialUser& user : users)
    records.push_back(output::GroupUserFromPartialModel(user, roles[user.UUID]));
  return records;
}

}  // namespace qx::command
