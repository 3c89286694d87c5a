#include "command/group/group.h"
#include "command/group/membership.h"
#include "command/names.h"
#include "core/errors/errors.h"
#include "terminal/flag/text.h"
#include "velmo/api/groups.h"
#include "velmo/api/users.h"

namespace qx::command {
namespace {

Result<model::PersonPublicKey> publicKeyOf(velmo::API& api, const model::User& user) {
  const auto keys = QX_TRY(api.Users().GetPeoplePubKeys({user.UUID}));
  for (const model::PersonPublicKey& key : keys) {
    if (key.UUID == user.UUID && key.PubKey) return key;
  }
  return Fail("the service has none for user {}", user.UUID);
}

Status addMember(velmo::API& api, const model::User& user, const model::Group& group) {
  const auto key = QX_TRY(publicKeyOf(api, user), "Couldn't get user's public key");
  const Status added = api.Groups().BulkGroupMembershipChangeReq({key}, {}, group);
  if (errors::Is(added, errors::kApplicationError)) {
    return Fail("Couldn't add {} to the {} group. Make sure their account is confirmed.", user.FullName(),
                Quote(group.Name));
  }
  return added;
}

class groupUserGrantCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "grant", .Short = "Add a user to a group", .Long = "Add a user to a group."};
    cmd.Flags.Add("group", group_, "Specify the group to add the user to.", {.Required = true, .Names = names::kGroup});
    cmd.Flags.Add("user", user_, "Specify the user to add to the group.", {.Required = true, .Names = names::kUser});
    cmd.Flags.Add("role", role_, "Specify the user's role as a member or manager. Default: member.");
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    const auto [user, group] = QX_TRY(FindUserAndGroup(*api, user_.Value(), group_.Value()));
    // Everyone joins as a plain member; a role is only ever given to an existing one.
    if (!user.BelongsToGroup(group.UUID)) return addMember(*api, user, group);
    const bool manager = role_.Value() == "manager";
    const auto role = manager ? model::membership_role::kManager : model::membership_role::kMember;
    QX_TRY(api->Groups().UpdateGroupMembershipRole(user, group, role), "Couldn't update role to {}",
           Given("role") ? role_.Value() : "");
    return {};
  }

 private:
  flag::NonEmptyString group_;
  flag::NonEmptyString user_;
  flag::StringChoice role_{"member", {"manager", "member"}};
};

}  // namespace

void RegisterGroupUserGrant(cli::Command& parent, Dependencies& deps) { Add<groupUserGrantCommand>(parent, deps); }

}  // namespace qx::command
