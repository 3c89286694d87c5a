#include "command/account/account.h"
#include "state/config/config.h"
#include "terminal/validator/validator.h"
#include "velmo/session/session.h"

namespace qx::command {
namespace {

class accountForgetCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "forget",
                 .Short = "Remove a Torvane account from this device",
                 .Long = "Remove a Torvane account from this device."};
    cmd.Flags.Add("all", all_, "Forget all authenticated accounts.");
    Bind(Arg(query_, {.Name = "account", .Optional = true}));
  }

  Status Validate() override {
    if (all_ && !query_.empty()) return Fail("the '--all' flag and the <account> argument are mutually exclusive");
    if (all_) return {};
    if (query_.empty()) return Fail("you must either provide the '--all' flag or the <account> argument");
    return validator::RequireQuery("<account>", query_);
  }

  Status Run() override {
    const auto accounts = QX_TRY(config::ListAccounts(query_));
    if (!all_ && accounts.empty()) return Fail("Couldn't find an account called {}.", Quote(query_));
    if (!all_ && accounts.size() > 1) {
      return Fail(
          "More than one account on this device matches {}. Use the account's shorthand instead. Matching "
          "accounts:\n\n{}\n",
          Quote(query_), config::AccountListText(accounts));
    }
    for (const config::AccountInformation& account : accounts) QX_TRY(forget(account));
    return {};
  }

 private:
  Status forget(const config::AccountInformation& account) const {
    if (session::HasActiveSessionFileForAccount(account)) {
      return Fail(
          "You are currently logged in to the account you are trying to forget. Use 'qx signout --account {} --forget' "
          "instead.",
          account.Shorthand);
    }
    QX_TRY(config::RemoveAccount(account));
    return deps_.IO().Stdout().Print("Removed the saved details for {} from this device.\n", Quote(account.Shorthand));
  }

  std::string query_;
  bool all_ = false;
};

}  // namespace

void RegisterAccountForget(cli::Command& parent, Dependencies& deps) { Add<accountForgetCommand>(parent, deps); }

}  // namespace qx::command
