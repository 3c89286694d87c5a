/*
 * Grants a user or a group permissions in a vault. One template serves both commands: the accessor
 * type picks the flag name, the help texts and the lookup. Run finds the accessor, the vault and
 * the account type, lets PlanChange work out the resulting rights, and then adds or updates the
 * access before it prints the outcome.
 */
#include "command/names.h"
#include "command/vault/access_command.h"
#include "command/vault/vault.h"
#include "secrets/search/vault.h"
#include "terminal/qxio/printer.h"
#include "velmo/api/account.h"

namespace qx::command {
namespace {

constexpr char kExample[] = R"help(In a business account, mix granular and broad permissions:

	qx vault {0} grant --{0} {1} --vault Staging \
		--permissions view_items,create_items,allow_viewing

	qx vault {0} grant --{0} {1} --vault Staging \
		--permissions allow_viewing,export_items

In a team account, use the broad ones:

	qx vault {0} grant --{0} {1} --vault Staging \
		--permissions allow_viewing,allow_editing)help";

// A string_view cannot be a template argument by value, so the parameter is a reference to a
// constant with static storage.
template <const std::string_view& AccessorType>
class vaultGrantCommand final : public VaultAccessCommand {
 public:
  vaultGrantCommand(cli::Command& node, Dependencies& deps) : VaultAccessCommand(node, deps, AccessorType) {}

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "grant",
                 .Short = ForUser() ? "Grant a user access to a vault" : "Grant a group permissions to a vault",
                 .Long = fmt::format("Grant a {} permissions in a vault.\n\n{}", type_, PermissionsHelp()),
                 .Example = fmt::format(kExample, type_, ForUser() ? "user@example.org" : "security")};
    cmd.Flags.Add("vault", vault_,
                  ForUser() ? "The `vault` to grant access to." : "The `vault` to grant group permissions to.",
                  {.Required = true, .Names = names::kVault});
    cmd.Flags.Add(type_, accessor_, fmt::format("The `{}` to receive access.", type_),
                  {.Required = true, .Names = ForUser() ? names::kUser : names::kGroup});
    cmd.Flags.Add("permissions", permissions_, fmt::format("The `permissions` to grant to the {}.", type_),
                  {.Required = true});
    AddNoInputFlag(cmd);
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.CachedSession());
    const auto accessor = QX_TRY(VaultAccessor::Find(*api, type_, accessor_.Value()));
    const auto vault = QX_TRY(search::VaultFromQuery(*api, vault_.Value(), {}, {model::permission::kManageVault}));
    const auto account = QX_TRY(api->Account().GetInfo({model::account_attr::kTier}));

    // QX_TRY passes a failure on, and what is left can still be empty. The run then ends
    // successfully with nothing changed or printed.
    const auto rights = QX_TRY(PlanChange(accessor, vault.UUID, account.AccountType(), model::ACLChange::kGrant));
    if (!rights) return {};
    // Update is for an accessor already on the vault, Add for a new one.
    QX_TRY(rights->HadAccess ? accessor.Update(vault, rights->ACL) : accessor.Add(vault, rights->ACL));
    return deps_.Printer().Print(
        accessor.Report(vault, output::ACLToPermissionList(rights->ACL, account.AccountType())));
  }
};

}  // namespace

void RegisterVaultUserGrant(cli::Command& parent, Dependencies& deps) {
  Add<vaultGrantCommand<model::accessor_type::kUser>>(parent, deps);
}

void RegisterVaultGroupGrant(cli::Command& parent, Dependencies& deps) {
  Add<vaultGrantCommand<model::accessor_type::kGroup>>(parent, deps);
}

}  // namespace qx::command
