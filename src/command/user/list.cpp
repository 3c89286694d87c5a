/*
 * Lists the users of the whole account, of one group or of one vault. Run prints a group's users
 * just as UsersForGroup returns them. The other two cases go through collect, and its models are
 * turned into output records before they are printed. Validate refuses both filters at once, which
 * matters because Run tests the group first and would pass over the vault.
 */
#include "command/group/membership.h"
#include "command/names.h"
#include "command/user/user.h"
#include "secrets/search/vault.h"
#include "terminal/flag/text.h"
#include "terminal/input/aliases.h"
#include "terminal/qxio/printer.h"
#include "velmo/api/users.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"help(List users.

By default, returns all users in the account. With --group, the output includes
each user's role in the group.)help";

class userListCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "list",
                 .Aliases = input::CommandAliases("list"),
                 .Short = "List users",
                 .Long = kHelp,
                 .Example = kUserPipeExamples};
    cmd.Flags.Add("group", group_, "List users who belong to a `group`.", {.Names = names::kGroup});
    cmd.Flags.Add("vault", vault_, "List users who have direct access to `vault`.", {.Names = names::kVault});
  }

  Status Validate() override {
    if (group_.IsSet() && vault_.IsSet()) return Fail("The '--group' and '--vault' flags are mutually exclusive.");
    return {};
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    // Returns early because these records are ready to print and need none of the conversion
    // below.
    if (group_.IsSet()) return deps_.Printer().PrintList(QX_TRY(UsersForGroup(*api, group_.Value())));

    const auto users = QX_TRY(collect(*api));
    std::vector<output::PartialUser> records;
    records.reserve(users.size());
    for (const model::PartialUser& user : users) records.push_back(output::PartialUserFromPartialModel(user));
    return deps_.Printer().PrintList(records);
  }

 private:
  // Gives every user when no vault was named. Otherwise the vault is looked up first, since the
  // flag holds whatever the user typed while GetByVault takes a UUID; a vault that can't be found
  // ends the command.
  Result<std::vector<model::PartialUser>> collect(velmo::API& api) const {
    if (!vault_.IsSet()) return api.Users().GetAll();
    const auto vault = QX_TRY(search::VaultFromQuery(api, vault_.Value()));
    return api.Users().GetByVault(vault.UUID);
  }

  flag::NonEmptyString group_;
  flag::NonEmptyString vault_;
};

}  // namespace

void RegisterUserList(cli::Command& parent, Dependencies& deps) { Add<userListCommand>(parent, deps); }

}  // namespace qx::command
