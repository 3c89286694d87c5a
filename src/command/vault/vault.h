/*
 * Declares the registrars of the vault commands, together with the vault argument and the help
 * texts they share.
 */
#pragma once

#include <string>
#include <string_view>

#include "command/command.h"
#include "command/names.h"

namespace qx::command {

// Registrar is a function type, so this line and those below declare functions, whose definitions
// must keep its signature.
Registrar RegisterVault;

Registrar RegisterVaultCreate;
Registrar RegisterVaultGet;
Registrar RegisterVaultList;
Registrar RegisterVaultDelete;
Registrar RegisterVaultEdit;
Registrar RegisterVaultUserGrant;
Registrar RegisterVaultUserRevoke;
Registrar RegisterVaultUserList;
Registrar RegisterVaultGroupGrant;
Registrar RegisterVaultGroupRevoke;
Registrar RegisterVaultGroupList;

// Optional for the parser, so that piped input can name the vault in its place.
inline constexpr ArgOptions kVaultArg = {
    .Use = "[{ <vaultName> | <vaultID> | - }]", .Optional = true, .Names = names::kVault};
inline constexpr std::string_view kVaultArgMissing =
    "You must specify the vault with either the <vaultID> or <vaultName> argument or as piped input.";

// Closing paragraphs of help.
std::string VaultIconHelp();
std::string VaultPermissionsLink();

}  // namespace qx::command
