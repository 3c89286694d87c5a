/*
 * Holds what granting and revoking vault access have in common. PlanChange takes the permissions
 * from the flag, lets the user complete them at a terminal, and works out the accessor's new
 * rights from their present entries. It is given no API handle, so it only plans, and putting the
 * result into effect is up to the caller.
 */
#include "command/vault/access_command.h"

#include "command/vault/vault.h"
#include "terminal/qxio/vault_dependencies.h"

namespace qx::command {
namespace {

// This is a format string with two slots, one for the plans that include the three permissions and
// one for the closing link. PermissionsHelp fills them in this order.
constexpr char kPermissionsHelp[] = R"help(Give the permissions as a comma-separated list, such as:

	view_items,view_and_copy_passwords,edit_items

{} three permissions:

	allow_viewing, allow_editing, allow_managing

Torvane Business includes these, and the granular permissions that they cover:

	allow_viewing
		view_items, view_and_copy_passwords, view_item_history

	allow_editing
		create_items, edit_items, archive_items, delete_items, import_items,
		export_items, copy_and_share_items, print_items

	allow_managing
		manage_vault

Some permissions depend on others, which must be granted or revoked alongside
them.

{})help";

}  // namespace

void VaultAccessCommand::AddNoInputFlag(cli::Command& cmd) {
  cmd.Flags.Add("no-input", noInput_, "Do not prompt for `input` on interactive terminal.");
}

std::string VaultAccessCommand::PermissionsHelp() const {
  return fmt::format(kPermissionsHelp,
                     ForUser() ? "Torvane Teams and Torvane Families include" : "Torvane Teams includes",
                     VaultPermissionsLink());
}

Result<std::optional<model::NewACL>> VaultAccessCommand::PlanChange(const VaultAccessor& accessor,
                                                                    std::string_view vaultUUID,
                                                                    std::string_view accountType,
                                                                    model::ACLChange change) const {
  // An optional, so that the prompt below can replace the request with a fuller one or with
  // nothing.
  std::optional requested = permissions_.Value();
  // Without a terminal, or with '--no-input', the request goes into the calculation as typed, so a
  // script is not held up by a question.
  if (deps_.IO().IsOutputTTY() && !noInput_) {
    requested = QX_TRY(qxio::PromptMissingVaultDependencies(deps_.IO(), accessor.UUID(), vaultUUID, accessor.Entries(),
                                                            accountType, *requested, type_, change));
    if (!requested) {
      QX_TRY(deps_.IO().Stdout().Write("Cancelled command.\n"));
      // Declining is a success without a value and not an error, so callers must test the optional
      // before they use it.
      return std::nullopt;
    }
  }
  const std::string_view action =
      change == model::ACLChange::kGrant ? "grant permissions to" : "revoke permissions from";
  return QX_TRY(model::CalculateNewVaultACL(accessor.UUID(), vaultUUID, accessor.Entries(), accountType, *requested,
                                            type_, change),
                "failed to {} the {} {} for vault {}", action, type_, Quote(accessor_.Value()), Quote(vault_.Value()));
}

}  // namespace qx::command
