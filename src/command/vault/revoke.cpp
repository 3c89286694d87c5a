/*
 * Takes permissions in a vault from a user or group, or takes the access away altogether. Without
 * --permissions, Run removes the accessor outright; with it, revokeSome works out what remains and
 * updates the entry, or removes it when nothing does. Both paths come after the check that refuses
 * to touch a user's access to a built-in personal vault.
 */
#include "command/names.h"
#include "command/vault/access_command.h"
#include "command/vault/vault.h"
#include "secrets/search/vault.h"
#include "terminal/qxio/printer.h"
#include "velmo/api/account.h"
#include "velmo/api/vaults.h"

namespace qx::command {
namespace {

// A format string, with the accessor type for {0} and the shared permissions help for {1}.
constexpr char kHelp[] = R"help(Revoke a {0}'s permissions in a vault, in part or in full.

Naming no permissions revokes the {0}'s access to the vault.

Removing all of the {0}'s existing permissions also revokes that access.

{1})help";

constexpr char kExample[] = R"help(Remove a {0} from a vault:

	qx vault {0} revoke --{0} {1} --vault Staging

In a business account, mix granular and broad permissions:

	qx vault {0} revoke --{0} {1} --vault Staging \
		--permissions view_items,create_items,allow_editing

In a team account, use the broad ones:

	qx vault {0} revoke --{0} {1} --vault Staging \
		--permissions allow_viewing,allow_editing)help";

template <const std::string_view& AccessorType>
class vaultRevokeCommand final : public VaultAccessCommand {
 public:
  vaultRevokeCommand(cli::Command& node, Dependencies& deps) : VaultAccessCommand(node, deps, AccessorType) {}

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "revoke",
                 .Short = fmt::format("Revoke a portion or the entire access of a {} to a vault", type_),
                 .Long = fmt::format(kHelp, type_, PermissionsHelp()),
                 .Example = fmt::format(kExample, type_, ForUser() ? "user@example.org" : "security")};
    cmd.Flags.Add("vault", vault_, "The `vault` to revoke access to.", {.Required = true, .Names = names::kVault});
    cmd.Flags.Add(type_, accessor_, fmt::format("The `{}` to revoke access from.", type_),
                  {.Required = true, .Names = ForUser() ? names::kUser : names::kGroup});
    cmd.Flags.Add("permissions", permissions_, fmt::format("The `permissions` to revoke from the {}.", type_));
    AddNoInputFlag(cmd);
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.CachedSession());
    const auto accessor = QX_TRY(VaultAccessor::Find(*api, type_, accessor_.Value()));
    const auto encrypted =
        QX_TRY(search::VaultFromQueryEncrypted(*api, vault_.Value(), {}, {model::permission::kManageVault}));
    // The type can be read from the encrypted record, so the refusal comes before anything is
    // decrypted or changed. Groups are not held to it.
    if (ForUser() && encrypted.Type == model::vault_type::kPersonal) {
      return Fail(
          "Cannot revoke permissions to your built-in Personal, Private, or Employee vault. The name of this vault "
          "varies depending on your account type.");
    }
    const auto vault = QX_TRY(api->Vaults().Decrypt(encrypted));
    // What counts is whether the flag was given, since leaving it out means full removal.
    if (Given("permissions")) return revokeSome(*api, accessor, vault);

    QX_TRY(accessor.Remove(vault));
    return deps_.Printer().Print(accessor.Report(vault, {}));
  }

 private:
  Status revokeSome(velmo::API& api, const VaultAccessor& accessor, const local::DecryptedVault& vault) const {
    const auto account = QX_TRY(api.Account().GetInfo({model::account_attr::kTier}));
    const auto rights = QX_TRY(PlanChange(accessor, vault.UUID, account.AccountType(), model::ACLChange::kRevoke));
    // An empty plan is not a failure: the command succeeds with nothing changed or printed.
    if (!rights) return {};

    uint64_t acl = rights->ACL;
    // Puts the manage right back for accessors that keep it as long as they are on the vault. If
    // the plan leaves 0 for an owner, acl becomes the manage bits alone, so the next line updates
    // the entry and does not remove it. Such an accessor leaves the vault only when --permissions
    // is not given.
    if (accessor.AlwaysManages()) acl |= model::VaultPermissionBits(model::permission::kManageVault);
    QX_TRY(acl != 0 ? accessor.Update(vault, acl) : accessor.Remove(vault));
    return deps_.Printer().Print(accessor.Report(vault, output::ACLToPermissionList(acl, account.AccountType())));
  }
};

}  // namespace

void RegisterVaultUserRevoke(cli::Command& parent, Dependencies& deps) {
  Add<vaultRevokeCommand<model::accessor_type::kUser>>(parent, deps);
}

void RegisterVaultGroupRevoke(cli::Command& parent, Dependencies& deps) {
  Add<vaultRevokeCommand<model::accessor_type::kGroup>>(parent, deps);
}

}  // namespace qx::command
