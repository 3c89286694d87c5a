#include "command/account/account.h"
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
    std::vector<output::PartialAccountWithShorthand> accounts;
    for (const config::AccountInformation& account : config->ListAccounts("")) {
      accounts.push_back(output::PartialAccountFromInfoWithShorthand(account));
    }
    return deps_.Printer().PrintList(accounts);
  }
};

}  // namespace

void RegisterAccountList(cli::Command& parent, Dependencies& deps) { Add<accountListCommand>(parent, deps); }

}  // namespace qx::command
