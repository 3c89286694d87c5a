#include "command/group/group.h"
#include "terminal/output/group.h"
#include "terminal/qxio/printer.h"
#include "terminal/validator/validator.h"
#include "velmo/api/groups.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

class groupCreateCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "create",
                 .Short = "Create a group",
                 .Long = "Create a group and receive a JSON object with the group's ID."};
    cmd.Flags.Add("description", description_, "Set the group's description.");
    Bind(Arg(name_, {.Name = "name"}));
  }

  Status Validate() override { return validator::InspectQuery(name_); }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    const auto group = QX_TRY(api->Groups().Create(name_, description_));
    return deps_.Printer().Print(output::GroupFromLocal(group));
  }

 private:
  std::string name_;
  std::string description_;
};

}  // namespace

void RegisterGroupCreate(cli::Command& parent, Dependencies& deps) { Add<groupCreateCommand>(parent, deps); }

}  // namespace qx::command
