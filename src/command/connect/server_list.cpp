#include "command/connect/connect.h"
#include "secrets/search/service_account.h"
#include "terminal/input/aliases.h"
#include "terminal/qxio/printer.h"

namespace qx::command {
namespace {

class connectServerListCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "list",
                 .Aliases = input::CommandAliases("list"),
                 .Short = "List Zivizer servers",
                 .Long = "Get a list of Zivizer servers."};
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    std::vector<output::PartialConnectServer> servers;
    for (const auto& server : QX_TRY(search::ConnectFromQuery(*api, ""))) {
      servers.push_back(output::PartialConnectServerFromServiceAccount(server));
    }
    return deps_.Printer().PrintList(servers);
  }
};

}  // namespace

void RegisterConnectServerList(cli::Command& parent, Dependencies& deps) {
  Add<connectServerListCommand>(parent, deps);
}

}  // namespace qx::command
