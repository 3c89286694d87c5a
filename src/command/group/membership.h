#pragma once

#include <string_view>
#include <vector>

#include "records/model/group.h"
#include "records/model/user.h"
#include "terminal/output/user.h"
#include "velmo/velmo.h"

namespace qx::command {

struct UserAndGroup {
  model::User User;  // with memberships
  model::Group Group;
};
// The two sides of a membership that is to be changed.
Result<UserAndGroup> FindUserAndGroup(velmo::API& api, std::string_view userQuery, std::string_view groupQuery);

// The group's users with their roles, in the service's order.
Result<std::vector<output::GroupUser>> UsersForGroup(velmo::API& api, std::string_view groupQuery);

}  // namespace qx::command
