#include "command/connect/connect.h"
#include "command/connect/shared.h"
#include "command/query.h"
#include "terminal/qxio/printer.h"

namespace qx::command {
namespace {

class connectServerGetCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "get",
                 .Short = "Get a Zivizer server",
                 .Long = "Get details about a Zivizer server. Specify the server by name or ID."};
    Bind(Arg(query_, kConnectServerArg));
    HandlePipedInput(*this);
  }

  static void Describe(auto& self, auto& field) { field("id", self.query_); }

  Status Validate() override {
    return RequireTargetOrPipe(
        deps_.IO(), query_,
        "You must specify the server with the <serverName> or <serverID> argument or as piped input.");
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    const auto server = QX_TRY(FindConnectServer(*api, query_));
    return deps_.Printer().Print(output::ConnectServerFromServiceAccount(server));
  }

 private:
  std::string query_;
};

}  // namespace

void RegisterConnectServerGet(cli::Command& parent, Dependencies& deps) { Add<connectServerGetCommand>(parent, deps); }

}  // namespace qx::command
