/*
 * Lists the users who have an access entry of their own on a vault, with their permissions. The
 * vault record supplies the rights and GetByVault supplies the user details, and Run joins the two
 * by UUID. Service accounts are left out.
 */
#include <map>

#include "command/names.h"
#include "command/vault/vault.h"
#include "secrets/search/vault.h"
#include "terminal/input/aliases.h"
#include "terminal/output/user.h"
#include "terminal/qxio/printer.h"
#include "terminal/validator/validator.h"
#include "velmo/api/account.h"
#include "velmo/api/users.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

class vaultUserListCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "list",
                 .Aliases = input::CommandAliases("list"),
                 .Short = "List all users with access to the vault and their permissions",
                 .Long = "List all users with access to the vault and their permissions."};
    Bind(Arg(query_, {.Name = "vault", .Names = names::kVault}));
  }

  Status Validate() override { return validator::InspectQuery(query_); }

  Status Run() override {
    const auto api = QX_TRY(deps_.CachedSession());
    const auto vault = QX_TRY(search::VaultFromQuery(*api, query_, {model::vault_attr::kAccessors}));
    const auto users = QX_TRY(api->Users().GetByVault(vault.UUID));
    const auto account = QX_TRY(api->Account().GetInfo({model::account_attr::kTier}));

    // The keys are views of strings inside vault.Access, so vault must stay unchanged while the
    // map is in use. Group entries are skipped, and a repeated UUID would keep its last ACL.
    std::map<std::string_view, uint64_t> rights;
    for (const model::VaultAccess& entry : vault.Access) {
      if (entry.AccessorType == model::accessor_type::kUser) rights[entry.AccessorUUID] = entry.ACL;
    }
    std::vector<output::PermissionsUser> records;
    for (const model::PartialUser& user : users) {
      // The contains test also matters for the next line, where operator[] would otherwise insert
      // a missing user with rights of 0.
      if (user.Type == model::user_type::kServiceAccount || !rights.contains(user.UUID)) continue;
      records.push_back(output::VaultUserFromPartialModel(user, rights[user.UUID], account.AccountType()));
    }
    return deps_.Printer().PrintList(records);
  }

 private:
  std::string query_;
};

}  // namespace

void RegisterVaultUserList(cli::Command& parent, Dependencies& deps) { Add<vaultUserListCommand>(parent, deps); }

}  // namespace qx::command
