/*
 * Finds the permissions that a change to a vault's access also requires and asks the user whether
 * to include them. The question is skipped when none are missing.
 */
#include "terminal/qxio/vault_dependencies.h"

#include "base/text/strings.h"
#include "records/model/vault.h"
#include "state/ask/line.h"

namespace qx::qxio {

Result<std::optional<std::vector<model::VaultPermission>>> PromptMissingVaultDependencies(
    const IO& io, std::string_view accessorUUID, std::string_view vaultUUID,
    const std::vector<model::VaultAccess>& entries, std::string_view accountType,
    std::vector<model::VaultPermission> requested, std::string_view accessorType, model::ACLChange change) {
  const model::VaultAccess* entry = model::FindVaultAccess(entries, vaultUUID, accessorType, accessorUUID);
  const std::vector<model::VaultPermission> missing = QX_TRY(model::GetMissingVaultDependenciesForAccountType(
      entry != nullptr ? entry->ACL : 0, requested, accountType, change));
  if (missing.empty()) return requested;

  const std::string question = fmt::format(
      "In order to {0} [{1}], the permission(s) [{2}] are also required.\nWould you like to {0} them as well? [Y/n] ",
      change == model::ACLChange::kGrant ? "grant" : "remove", text::Join(requested, ","), text::Join(missing, ", "));
  // The question goes to standard error, which keeps it out of output that is piped elsewhere.
  SafeWriter out = io.Stderr();
  // A prompt that fails counts as a refusal, so the caller gets nullopt and no error.
  if (!ask::ProcessYesNoReturnPromptRW(question, *io.TTYOrStdin(), out).value_or(false)) return std::nullopt;
  requested.insert(requested.end(), missing.begin(), missing.end());
  return requested;
}

}  // namespace qx::qxio
