/*
 * Confirms one user, or with '--all' the unconfirmed users of the account. Validate checks the
 * form of the request before Run opens a session. For one user, Run looks them up and hands them
 * to confirmOne, which picks the API call by their state. For all of them, confirmAll leaves the
 * work to the API and writes a progress line to stderr at each callback.
 */
#include <algorithm>

#include "command/query.h"
#include "command/user/user.h"
#include "core/settings/settings.h"
#include "secrets/search/people.h"
#include "velmo/api/users.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"help(Confirm a user who has accepted their invitation to the account. Specify the
user by their email address, name, or ID.)help";

constexpr char kExample[] = R"help(Confirm a user by name:

	qx user confirm "Noor Hale"

Confirm a user by email address:

	qx user confirm noor@example.org)help";

// Each report overwrites the one before.
std::string progressLine(api::ConfirmProgress progress, time::Duration elapsed) {
  const uint32_t done = progress.ProcessedCount;
  // The min keeps this unsigned subtraction from wrapping round if more users are processed than
  // the total says: 12 done of 10 leaves 0 remaining.
  const uint32_t remaining = progress.TotalCount - std::min(done, progress.TotalCount);
  // Average time per user so far, times the users left: 4 of 10 done after 8s is 2s each, so 12s
  // to go. The max avoids a division by zero while no user is done yet.
  const time::Duration estimate = elapsed / std::max(done, 1U) * remaining;
  // The escape sequence clears the line and the closing carriage return puts the cursor back at
  // its start, so a shorter report leaves no tail of a longer one.
  return fmt::format("\x1b[KConfirmed users {} of {} ({} remaining) (estimated time remaining: {})\r", done,
                     progress.TotalCount, remaining,
                     time::FormatDuration(std::chrono::floor<std::chrono::seconds>(estimate)));
}

Status confirmOne(velmo::API& api, const model::User& user) {
  using namespace model::user_state;
  if (user.State == kActive) return Fail("nothing to do. This user is already confirmed");
  if (user.State == kPending) return api.Users().ConfirmPendingUser(user);
  if (user.State == kRecoveryAccepted)
    return Fail("You'll need to complete this user's recovery on {}.", settings::kWebSite);
  if (user.State != kTransferAccepted) return Fail("this user cannot be confirmed");

  // Only users in the transfer-accepted state get this far, so the other states are settled
  // without fetching the provisioning details.
  const auto details = QX_TRY(ProvisioningDetails(api));
  return api.Users().Confirm(details.AccountType, {.UUID = user.UUID, .PubKey = user.PubKey});
}

class userConfirmCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "confirm", .Short = "Confirm a user", .Long = kHelp, .Example = kExample};
    cmd.Flags.Add("all", all_, "Confirm all unconfirmed users.");
    Bind(Arg(query_, kUserArg));
    HandlePipedInput(*this);
  }

  static void Describe(auto& self, auto& field) { field("id", self.query_); }

  Status Validate() override {
    if (all_ && !query_.empty()) return Fail("cannot use the '--all' flag and a <user> argument at the same time");
    // Piped input counts as naming a target, so the argument may then be missing.
    if (!all_ && !deps_.IO().IsInputPiped() && !NamesTarget(deps_.IO(), query_))
      return Fail("one of <user> or '--all' must be specified");
    return {};
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    if (all_) return confirmAll(*api);
    // The public key is asked for because confirmOne passes it on to Confirm.
    const auto user = QX_TRY(search::UserFromQuery(*api, PipedTarget(deps_.IO(), query_), {model::user_attr::kPubkey}));
    return confirmOne(*api, user);
  }

 private:
  Status confirmAll(velmo::API& api) const {
    io::Writer& report = deps_.IO().StderrFile();
    const time::Stopwatch stopwatch;
    const Status confirmed = api.Users().ConfirmAll(
        [&](api::ConfirmProgress progress) { Ignore(report.Write(progressLine(progress, stopwatch.Elapsed()))); });
    // The last report left the cursor on its own line, so this newline keeps the error that
    // follows from overwriting it.
    if (!confirmed) Ignore(report.Write("\n"));
    return confirmed;
  }

  std::string query_;
  bool all_ = false;
};

}  // namespace

void RegisterUserConfirm(cli::Command& parent, Dependencies& deps) { Add<userConfirmCommand>(parent, deps); }

}  // namespace qx::command
