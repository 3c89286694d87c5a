#pragma once

#include "plugins/sdk/schema/plugin.h"
#include "records/local/item.h"

// Which field of an item serves a field of a credential type. Titles match in any case, with the words of a name joined
// by "_", "-", a blank or nothing. The name is tried first, then the alternative names, and "credential" for "token".
namespace qx::runner {

// Of several fields with such a title, only one outside the sections counts.
Result<decryptedvaultitem::ItemField> SearchFieldAndAliasesInItem(const local::DecryptedVaultItem& item,
                                                                  const schema::CredentialField& wanted);

// An empty field counts as missing.
bool ItemHasAllRequiredFields(const local::DecryptedVaultItem& item, const schema::CredentialType& type);

// The input of a provisioner. A one-time password is given as its current code.
Result<sdk::FieldValues> ItemFieldValues(const local::DecryptedVaultItem& item, const schema::CredentialType& type);

}  // namespace qx::runner
