/*
 * Deletes a user, suspending them first where their state calls for it. Run looks the user up and
 * takes one of three routes: through the SCIM bridge for provisioned users, straight to deletion
 * for those who are ready for it, and suspension followed by deletion for the rest. Suspending and
 * deleting are separate requests, so a failed deletion leaves the user suspended, and the error
 * has to tell them so.
 */
#include "command/halfway.h"
#include "command/provisioning/bridge.h"
#include "command/query.h"
#include "command/user/user.h"
#include "secrets/search/people.h"
#include "terminal/input/aliases.h"
#include "velmo/api/users.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"help(Remove a user and all their data from the account. Specify the user by their
email address, name, or ID.)help";

class userDeleteCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "delete",
                 .Aliases = input::CommandAliases("delete"),
                 .Short = "Remove a user and all their data from the account",
                 .Long = kHelp};
    Bind(Arg(query_, kUserArg));
    HandlePipedInput(*this);
  }

  static void Describe(auto& self, auto& field) { field("id", self.query_); }

  Status Validate() override {
    return RequireTargetOrPipe(deps_.IO(), query_,
                               "You must specify the user with either the <userID> or <name> argument.");
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    const auto user = QX_TRY(search::UserFromQuery(*api, PipedTarget(deps_.IO(), query_)));
    const api::UserAPI& users = api->Users();
    // Tested before CanBeDeleted, so that a provisioned user goes through the bridge whatever that
    // method would say.
    if (user.State == model::user_state::kProvisioned) return deleteProvisioned(users, user);
    if (user.State == model::user_state::kProvisionSuspended || user.CanBeDeleted()) return users.Delete(user.UUID);
    // Refusing here, before the first request that changes something, leaves the user as they
    // were.
    if (!user.CanBeSuspended()) return Fail("can't delete account for {} in its current state", Quote(user.Email));

    QX_TRY(users.Suspend(user.UUID, /*deauthorizeDevices=*/true, /*delaySeconds=*/0));
    return ReportHalfway(deps_.IO(), "the user was suspended", users.Delete(user.UUID));
  }

 private:
  Status deleteProvisioned(const api::UserAPI& users, const model::User& user) const {
    const auto bridge = QX_TRY(SCIMBridge(deps_));
    QX_TRY(bridge.Suspend(user.UUID));
    // On a rerun, a user who is by then in the provision-suspended state skips the bridge and goes
    // straight to Delete.
    QX_TRY(users.Delete(user.UUID),
           "user was suspended via provisioning but could not be deleted; rerun 'qx user delete' to finish");
    return {};
  }

  std::string query_;
};

}  // namespace

void RegisterUserDelete(cli::Command& parent, Dependencies& deps) { Add<userDeleteCommand>(parent, deps); }

}  // namespace qx::command
