#pragma once

#include <string_view>

#include "base/result/result.h"
#include "command/dependencies.h"
#include "records/local/item.h"
#include "records/local/vault.h"
#include "terminal/output/item.h"

// From an item to the record that the item commands print.
namespace qx::command {

// With its vault's name and the reference of each field.
output::Item RecordOf(const local::DecryptedVaultItem& item, const local::DecryptedVault& vault);

// Names the last editor, who may since have left the account.
Status NameLastEditor(velmo::API& api, output::Item& record);

// Shows an SSH Key item's private key as OpenSSH reads it: beside the value in JSON, in its place for people. The
// record must have its references.
Status IntroduceOpenSSHValue(output::Item& record, bool reveal, std::string_view format);

// Only human-readable output conceals anything.
Status PrintItem(const Dependencies& deps, output::Item record, bool reveal);

}  // namespace qx::command
