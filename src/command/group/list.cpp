#include "command/group/group.h"
#include "command/names.h"
#include "secrets/search/people.h"
#include "secrets/search/vault.h"
#include "terminal/flag/text.h"
#include "terminal/input/aliases.h"
#include "terminal/output/group.h"
#include "terminal/qxio/printer.h"
#include "velmo/api/groups.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

constexpr char kExample[] = R"help({}

Get details for the groups that a user belongs to:

	qx group list --user user@example.org --format=json | qx group get -)help";

class groupListCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "list",
                 .Aliases = input::CommandAliases("list"),
                 .Short = "List groups",
                 .Long = "List groups.\n\nBy default, returns all groups in the account.",
                 .Example = fmt::format(kExample, kGroupPipeExamples)};
    cmd.Flags.Add("user", user_, "List groups that a `user` belongs to.", {.Names = names::kUser});
    cmd.Flags.Add("vault", vault_, "List groups that have direct access to a `vault`.", {.Names = names::kVault});
  }

  Status Validate() override {
    if (vault_.IsSet() && user_.IsSet()) return Fail("You can't use '--vault' and '--user' in the same command.");
    return {};
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    const auto groups = QX_TRY(collect(*api));
    std::vector<output::PartialGroup> records;
    records.reserve(groups.size());
    for (const model::Group& group : groups) records.push_back(output::PartialGroupFromLocal(group));
    return deps_.Printer().PrintList(records);
  }

 private:
  Result<std::vector<model::Group>> collect(velmo::API& api) const {
    if (user_.IsSet()) {
      const auto user = QX_TRY(search::UserFromQuery(api, user_.Value(), {model::user_attr::kGroups}));
      return api.Groups().GetByUser(user);
    }
    if (vault_.IsSet()) {
      const auto vault = QX_TRY(search::VaultFromQuery(api, vault_.Value()));
      return api.Groups().GetByVault(vault.UUID);
    }
    return api.Groups().GetAll();
  }

  flag::NonEmptyString user_;
  flag::NonEmptyString vault_;
};

}  // namespace

void RegisterGroupList(cli::Command& parent, Dependencies& deps) { Add<groupListCommand>(parent, deps); }

}  // namespace qx::command
