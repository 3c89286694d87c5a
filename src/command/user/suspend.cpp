/*
 * Suspends a user, through the SCIM bridge if they are provisioned and through the API otherwise.
 * Validate checks the delay for deauthorizing devices before a session is opened, and Run then
 * goes by the user's state. Only the API route uses the delay; the bridge route prints a note that
 * it is ignored.
 */
#include "command/provisioning/bridge.h"
#include "command/query.h"
#include "command/user/user.h"
#include "secrets/search/people.h"
#include "velmo/api/users.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

// Shared by the registration and the Given test, which have to agree. The note in
// suspendWithBridge spells the name out, so a new name must be entered there as well.
constexpr char kDelayFlag[] = "deauthorize-devices-after";

constexpr char kHelp[] = R"help(Suspend a user. Specify the user by their email address, name, or ID.

A suspended user is signed out of all devices at once, can't sign in or reach
any data, and is not counted for billing. Undo it with 'qx user reactivate'.)help";

class userSuspendCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "suspend", .Short = "Suspend a user", .Long = kHelp};
    cmd.Flags.Add(kDelayFlag, delay_, "Deauthorize the user's devices after a time (rounded down to seconds).");
    Bind(Arg(query_, kUserArg));
    HandlePipedInput(*this);
  }

  static void Describe(auto& self, auto& field) { field("id", self.query_); }

  Status Validate() override {
    if (delay_ > 24h) return Fail("You can only set devices to be deauthorized after less than 24 hours.");
    // Zero passes, and is also the value when the flag is left out.
    if (delay_ < 0s) return Fail("You can only set devices to be deauthorized after 0 or more seconds.");
    return RequireTargetOrPipe(deps_.IO(), query_, kUserArgMissing);
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    const auto user = QX_TRY(search::UserFromQuery(*api, PipedTarget(deps_.IO(), query_)));
    // Both provisioning states are handled before CanBeSuspended is asked, so a provisioned user
    // gets to the bridge and an already suspended one gets a message that says so.
    if (user.State == model::user_state::kProvisioned) return suspendWithBridge(user);
    if (user.State == model::user_state::kProvisionSuspended)
      return Fail("User {} has already been suspended", user.Email);
    if (!user.CanBeSuspended()) return Fail("Can't suspend {}", query_);
    // Dividing by one second gives the number of whole seconds: 90.5s is sent as 90.
    return api->Users().Suspend(user.UUID, /*deauthorizeDevices=*/true, delay_ / 1s);
  }

 private:
  Status suspendWithBridge(const model::User& user) const {
    const auto bridge = QX_TRY(SCIMBridge(deps_));
    // Asks whether the flag was given, as the value can't tell: an explicit zero looks the same as
    // the default.
    if (Given(kDelayFlag)) {
      Ignore(
          deps_.IO().Stderr().Write("Note: --deauthorize-devices-after is ignored when automated provisioning is "
                                    "configured. Devices will automatically be deauthorized after 10 minutes.\n"));
    }
    return bridge.Suspend(user.UUID);
  }

  std::string query_;
  time::Duration delay_{};
};

}  // namespace

void RegisterUserSuspend(cli::Command& parent, Dependencies& deps) { Add<userSuspendCommand>(parent, deps); }

}  // namespace qx::command
