#include "command/group/group.h"
#include "command/group/membership.h"
#include "command/names.h"
#include "terminal/input/aliases.h"
#include "terminal/qxio/printer.h"

namespace qx::command {
namespace {

class groupUserListCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "list",
                 .Aliases = input::CommandAliases("list"),
                 .Short = "Retrieve users that belong to a group",
                 .Long = "Retrieve users that belong to a group."};
    Bind(Arg(query_, {.Name = "group", .Names = names::kGroup}));
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    const auto users = QX_TRY(UsersForGroup(*api, query_));
    return deps_.Printer().PrintList(users);
  }

 private:
  std::string query_;
};

}  // namespace

void RegisterGroupUserList(cli::Command& parent, Dependencies& deps) { Add<groupUserListCommand>(parent, deps); }

}  // namespace qx::command
