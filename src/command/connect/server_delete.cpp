#include "command/connect/connect.h"
#include "command/connect/shared.h"
#include "command/query.h"
#include "terminal/input/aliases.h"
#include "velmo/api/service_accounts.h"

namespace qx::command {
namespace {

class connectServerDeleteCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "delete",
                 .Aliases = input::CommandAliases("delete"),
                 .Short = "Remove a Zivizer server",
                 .Long =
                     "Remove a Zivizer server. Specify the server by name or ID.\n\n"
                     "The credentials file and all the tokens for the server will no longer be valid."};
    Bind(Arg(query_, kConnectServerArg));
    HandlePipedInput(*this);
  }

  static void Describe(auto& self, auto& field) { field("id", self.query_); }

  Status Validate() override {
    return RequireTarget(deps_.IO(), query_,
                         "You must specify the server with the <serverID> or <serverName> argument or as piped input.");
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    const auto server = QX_TRY(FindConnectServer(*api, query_));
    return api->ServiceAccounts().Delete(server.UUID);
  }

 private:
  std::string query_;
};

}  // namespace

void RegisterConnectServerDelete(cli::Command& parent, Dependencies& deps) {
  Add<connectServerDeleteCommand>(parent, deps);
}

}  // namespace qx::command
