/*
 * Lifts a suspension by the route that fits how the user was suspended. Run looks the user up and
 * decides by state alone: the SCIM bridge for provision-suspended users, the API for suspended
 * ones, and an error for states that are neither suspended nor active.
 */
#include "command/provisioning/bridge.h"
#include "command/query.h"
#include "command/user/user.h"
#include "secrets/search/people.h"
#include "velmo/api/users.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

class userReactivateCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "reactivate",
                 .Short = "Reactivate a suspended user",
                 .Long = "Reactivate a suspended user. Specify the user by their email address, name, or ID."};
    Bind(Arg(query_, kUserArg));
    HandlePipedInput(*this);
  }

  static void Describe(auto& self, auto& field) { field("id", self.query_); }

  Status Validate() override { return RequireTargetOrPipe(deps_.IO(), query_, kUserArgMissing); }

  Status Run() override {
    using namespace model::user_state;
    const auto api = QX_TRY(deps_.InitSession());
    const auto user = QX_TRY(search::UserFromQuery(*api, PipedTarget(deps_.IO(), query_)));
    // Users who are already active or provisioned count as a success, so the command can be
    // repeated without failing.
    if (user.State == kActive || user.State == kProvisioned) return {};
    // The bridge is set up in this branch only, so a problem with its settings can't stop the
    // reactivation of an ordinary suspended user.
    if (user.State == kProvisionSuspended) return QX_TRY(SCIMBridge(deps_)).Reactivate(user.UUID);
    if (user.State == kSuspended) return api->Users().Reactivate(user.UUID);
    return Fail("Can't reactivate {} because it's not suspended.", Quote(query_));
  }

 private:
  std::string query_;
};

}  // namespace

void RegisterUserReactivate(cli::Command& parent, Dependencies& deps) { Add<userReactivateCommand>(parent, deps); }

}  // namespace qx::command
