#pragma once

#include <functional>
#include <memory>

#include "plugins/registry/registry.h"
#include "plugins/sdk/importing.h"
#include "records/local/item.h"
#include "records/local/vault.h"

namespace qx::velmo {
class API;
}

namespace qx::setup {

using SessionInitializer = std::function<Result<std::shared_ptr<velmo::API>>()>;

struct ImportedCredential {
  std::shared_ptr<velmo::API> API;
  local::DecryptedVaultItem Item;
  local::DecryptedVault Vault;
};

// Every question of an import, with nothing saved yet.
Result<ImportedCredential> AskForCredential(const SessionInitializer& initSession, const qxio::IO& io,
                                            const registry::CredentialTypeListing& credential);
// Creates the new item, and says so.
Status SaveCredential(const qxio::IO& io, ImportedCredential& imported);

// Asks for a credential, offering those that the type's importer finds on this machine, and saves it as a new item.
// The account is not changed before the last question has been answered.
Result<local::DecryptedVaultItem> ImportCredential(const SessionInitializer& initSession, const qxio::IO& io,
                                                   const registry::CredentialTypeListing& credential);

// Without the candidates that lack a required value or repeat one of an earlier attempt, and the attempts left empty.
std::vector<sdk::ImportAttempt> RemoveDuplicateOrInvalidCandidates(const sdk::ImportOutput& found,
                                                                   const schema::CredentialType& type);

}  // namespace qx::setup
