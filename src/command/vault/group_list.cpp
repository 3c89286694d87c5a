/*
 * Lists the groups that have access to one vault, each with its permissions there. The lookup
 * returns the groups together with the UUID of the vault it found, Run leaves out recovery groups,
 * and the rest are turned into output records and printed as one list.
 */
#include "command/names.h"
#include "command/query.h"
#include "command/vault/vault.h"
#include "secrets/search/group.h"
#include "terminal/input/aliases.h"
#include "terminal/output/group.h"
#include "terminal/qxio/printer.h"
#include "velmo/api/account.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

class vaultGroupListCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "list",
                 .Aliases = input::CommandAliases("list"),
                 .Short = "List all the groups that have access to the given vault",
                 .Long = "List all the groups that have access to the given vault."};
    Bind(Arg(query_, {.Use = "[{ <vault> | - }]", .Optional = true, .Names = names::kVault}));
    HandlePipedInput(*this);
  }

  static void Describe(auto& self, auto& field) { field("id", self.query_); }

  Status Validate() override {
    return RequireTargetOrPipe(deps_.IO(), query_,
                               "You must specify the vault with either the <vaultID> or <vaultName> argument.");
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.CachedSession());
    const auto found = QX_TRY(search::GroupsByVault(*api, query_));
    // Each record below needs the account type, and the tier is the one attribute fetched for it.
    const auto account = QX_TRY(api->Account().GetInfo({model::account_attr::kTier}));

    std::vector<output::PermissionsGroup> records;
    for (const model::Group& group : found.Groups) {
      // When recovery groups are all there is, records stays empty and PrintList still runs.
      if (group.Type == model::group_type::kRecovery) continue;
      // The UUID comes from the lookup because query_ may hold a name.
      records.push_back(output::PermissionsGroupFromLocal(group, found.VaultUUID, account.AccountType()));
    }
    return deps_.Printer().PrintList(records);
  }

 private:
  std::string query_;
};

}  // namespace

void RegisterVaultGroupList(cli::Command& parent, Dependencies& deps) { Add<vaultGroupListCommand>(parent, deps); }

}  // namespace qx::command
