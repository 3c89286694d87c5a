/*
 * Assembles the vault command tree and supplies two shared help paragraphs. RegisterVault adds the
 * top group, whose list holds the registrars of the direct commands and of two subgroups; each
 * subgroup adds its own grant, revoke and list in the same way.
 */
#include "command/vault/vault.h"

#include "base/text/strings.h"
#include "core/settings/settings.h"
#include "records/model/vault_icons.h"

namespace qx::command {
namespace {

// Has the same signature as a command's registrar, which lets RegisterVault list a whole subgroup
// beside single commands.
void registerUser(cli::Command& parent, Dependencies& deps) {
  AddGroup(
      parent, deps,
      {.Use = "user", .Aliases = {"users"}, .Short = "Manage user vault access", .Long = "Manage user vault access."},
      {RegisterVaultUserGrant, RegisterVaultUserRevoke, RegisterVaultUserList});
}

void registerGroup(cli::Command& parent, Dependencies& deps) {
  AddGroup(parent, deps,
           {.Use = "group",
            .Aliases = {"groups"},
            .Short = "Manage group vault access",
            .Long = "Manage group vault access."},
           {RegisterVaultGroupGrant, RegisterVaultGroupRevoke, RegisterVaultGroupList});
}

}  // namespace

void RegisterVault(cli::Command& parent, Dependencies& deps) {
  AddGroup(parent, deps,
           {.Use = "vault",
            .Aliases = {"vaults"},
            .Short = "Manage permissions and perform CRUD operations on your Torvane vaults",
            .Long = "Manage permissions and perform CRUD operations on your Torvane vaults."},
           {RegisterVaultCreate, RegisterVaultGet, RegisterVaultList, RegisterVaultDelete, RegisterVaultEdit,
            registerUser, registerGroup});
}

// Adds no newline at either end, so callers supply the blank line that sets it off from their own
// text.
std::string VaultIconHelp() { return "Valid icon keywords are:\n" + text::Join(model::IconKeywordList(), ", "); }

std::string VaultPermissionsLink() {
  return fmt::format("Learn more about vault permissions:\n{}/docs/cli/vault-permissions", settings::kDocumentationURL);
}

}  // namespace qx::command
