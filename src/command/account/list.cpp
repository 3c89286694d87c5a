/*
 * Lists the accounts set up on this device, from one of two sources. With system authentication
 * enabled they come from the desktop app, otherwise from the CLI's own configuration; either way
 * each account is converted to an output type and the list is printed once. Run asks the
 * dependencies for no session.
 */
#include "command/account/account.h"
#include "command/account_mode/app_signin.h"
#include "state/config/config.h"
#include "terminal/output/account.h"
#include "terminal/qxio/printer.h"

namespace qx::command {
namespace {

class accountListCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "list",
                 .Aliases = {"ls"},
                 .Short = "List users and accounts set up on this device",
                 .Long = "List users and accounts set up on this device."};
  }

  Status Run() override {
    const auto config = QX_TRY(config::Get());
    if (config->GetSystemAuthEnabled()) return printAppAccounts();

    std::vector<output::PartialAccountWithShorthand> accounts;
    for (const config::AccountInformation& account : config->ListAccounts("")) {
      accounts.push_back(output::PartialAccountFromInfoWithShorthand(account));
    }
    return deps_.Printer().PrintList(accounts);
  }

 private:
  // App accounts are printed without the shorthand that configured ones have, hence the other
  // output type. A failure to list them is returned, with no fallback to the configured accounts.
  Status printAppAccounts() const {
    const std::vector<desktopapp::Account> known = QX_TRY(desktopapp::ListAccounts());
    std::vector<output::PartialAccount> accounts;
    accounts.reserve(known.size());
    for (const desktopapp::Account& account : known) accounts.push_back(PartialAccountFromApp(account));
    return deps_.Printer().PrintList(accounts);
  }
};

}  // namespace

void RegisterAccountList(cli::Command& parent, Dependencies& deps) { Add<accountListCommand>(parent, deps); }

}  // namespace qx::command
