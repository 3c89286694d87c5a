#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"
#include "records/local/item.h"
#include "security/sshgen/sshgen.h"
#include "terminal/flag/generation.h"
#include "terminal/input/field_assignment.h"
#include "terminal/output/item.h"
#include "velmo/velmo.h"

// What the commands that make and change items have in common.
namespace qx::command {

using Assignments = std::vector<input::FieldAssignment>;

// Skips a leading "-", and uploads the files that the statements name.
Result<Assignments> ParseAssignments(velmo::API& api, std::span<const std::string> statements, bool creating,
                                     std::span<const std::string_view> reserved = {});

// The assignment that gives the item a new password, to follow the others.
Result<input::FieldAssignment> ValidateAndGeneratePassword(const flag::PasswordGenerationChoices& choices,
                                                           const local::DecryptedVaultItem& item,
                                                           const Assignments& others);

// The prefix goes before the message of a failure.
Result<output::Item> ReadItemTemplate(std::string_view path, std::string_view prefix = {});

// Whether JSON input said nothing that an item holds.
bool IsEmpty(const output::Item& record);

// Its ID, or else its name.
std::string_view VaultQueryOf(const output::Item& record);

decryptedvaultitem::ItemDetails SSHKeyDetails(const sshgen::KeyPair& key);

// An SSH Key item read from JSON holds its key as plain text, beside the fields derived from it. This makes the key a
// guarded key field again, described by the key itself, and drops the derived copies, which the details then derive
// again. Details without a key field stay as they are; a key that cannot be read fails.
Status RestoreSSHKeyField(decryptedvaultitem::ItemDetails& details);

}  // namespace qx::command
