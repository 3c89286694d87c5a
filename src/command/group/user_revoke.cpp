#include "command/group/group.h"
#include "command/group/membership.h"
#include "command/names.h"
#include "terminal/flag/text.h"
#include "velmo/api/groups.h"

namespace qx::command {
namespace {

class groupUserRevokeCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "revoke", .Short = "Remove a user from a group", .Long = "Remove a user from a group."};
    cmd.Flags.Add("group", group_, "Specify the group to remove the user from.",
                  {.Required = true, .Names = names::kGroup});
    cmd.Flags.Add("user", user_, "Specify the user to remove from the group.",
                  {.Required = true, .Names = names::kUser});
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    const auto [user, group] = QX_TRY(FindUserAndGroup(*api, user_.Value(), group_.Value()));
    if (group.Type == model::group_type::kTeamMembers) {
      return Fail("you cannot remove members from the \"{}\" group", group.Name);
    }
    return api->Groups().BulkGroupMembershipChangeReq({}, {user.UUID}, group);
  }

 private:
  flag::NonEmptyString group_;
  flag::NonEmptyString user_;
};

}  // namespace

void RegisterGroupUserRevoke(cli::Command& parent, Dependencies& deps) { Add<groupUserRevokeCommand>(parent, deps); }

}  // namespace qx::command
