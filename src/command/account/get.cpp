/*
 * Registers the get command under its parent and runs it: it opens a session, requests the
 * account's details with the tier attribute, and prints the converted result. A failure of the
 * session or the request ends the run before the account is printed.
 */
#include "command/account/account.h"
#include "terminal/output/account.h"
#include "terminal/qxio/printer.h"
#include "velmo/api/account.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

class accountGetCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "get", .Short = "Get details about your account", .Long = "Get details about your account."};
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    const auto account = QX_TRY(api->Account().GetInfo({model::account_attr::kTier}));
    return deps_.Printer().Print(output::AccountFromModel(account));
  }
};

}  // namespace

void RegisterAccountGet(cli::Command& parent, Dependencies& deps) { Add<accountGetCommand>(parent, deps); }

}  // namespace qx::command
