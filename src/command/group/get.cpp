#include "command/group/group.h"
#include "command/query.h"
#include "secrets/search/people.h"
#include "terminal/output/group.h"
#include "terminal/qxio/printer.h"

namespace qx::command {
namespace {

class groupGetCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "get",
                 .Short = "Get details about a group",
                 .Long = "Get details about a group. Specify the group by name or ID.\n\n" + PipedInputHelp("group"),
                 .Example = kGroupPipeExamples};
    Bind(Arg(query_, kGroupArg));
    HandlePipedInput(*this);
  }

  static void Describe(auto& self, auto& field) { field("id", self.query_); }

  Status Validate() override { return RequireTargetOrPipe(deps_.IO(), query_, kGroupArgMissing); }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    const auto group = QX_TRY(search::GroupFromQuery(*api, PipedTarget(deps_.IO(), query_)));
    return deps_.Printer().Print(output::GroupFromLocal(group));
  }

 private:
  std::string query_;
};

}  // namespace

void RegisterGroupGet(cli::Command& parent, Dependencies& deps) { Add<groupGetCommand>(parent, deps); }

}  // namespace qx::command
