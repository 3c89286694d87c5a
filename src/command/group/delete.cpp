#include "command/group/group.h"
#include "command/query.h"
#include "secrets/search/people.h"
#include "terminal/input/aliases.h"
#include "velmo/api/groups.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

class groupDeleteCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "delete",
                 .Aliases = input::CommandAliases("delete"),
                 .Short = "Remove a group",
                 .Long = "Remove a group. Specify the group to delete by its name or ID."};
    Bind(Arg(query_, kGroupArg));
    HandlePipedInput(*this);
  }

  static void Describe(auto& self, auto& field) { field("id", self.query_); }

  Status Validate() override { return RequireTargetOrPipe(deps_.IO(), query_, kGroupArgMissing); }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    const auto group = QX_TRY(search::GroupFromQuery(*api, PipedTarget(deps_.IO(), query_)));
    if (!group.IsUserDefined()) return Fail("Can't delete the group. You can only delete user-created groups.");
    return api->Groups().Delete(group);
  }

 private:
  std::string query_;
};

}  // namespace

void RegisterGroupDelete(cli::Command& parent, Dependencies& deps) { Add<groupDeleteCommand>(parent, deps); }

}  // namespace qx::command
