/*
 * Grants, changes and withdraws the access of users and groups to a vault. Granting needs the
 * decrypted vault, since the new entry is made from it, while changing and withdrawing send only
 * UUIDs and so work with a plain VaultInfo.
 */
#include "records/model/user.h"
#include "velmo/api/client.h"
#include "velmo/api/vaults.h"

namespace qx::api {
namespace {

// The entry names its own vault, so the route and the body cannot disagree. A copy goes into the
// request, which leaves the entry itself to be returned, and only once the service has accepted
// it.
Result<model::VaultAccess> addVaultAccess(const Client& client, model::VaultAccess entry) {
  QX_TRY(client.Send(endpoint::AddVaultAccess(entry.VaultUUID, {entry})));
  return entry;
}

}  // namespace

Result<model::VaultAccess> VaultAPI::AddUserAccess(const model::User& user, const local::DecryptedVault& vault,
                                                   uint64_t acl) const {
  // The entry is made first: if that fails, nothing has been sent.
  return addVaultAccess(client_, QX_TRY(vault.NewUserVaultAccess(user, acl)));
}

Result<model::VaultAccess> VaultAPI::AddGroupAccess(const model::Group& group, const local::DecryptedVault& vault,
                                                    uint64_t acl) const {
  return addVaultAccess(client_, QX_TRY(vault.NewGroupVaultAccess(group, acl)));
}

Status VaultAPI::UpdateUserAccess(const model::User& user, const model::VaultInfo& vault, uint64_t acl) const {
  return client_.Send(endpoint::UpdateUserVaultAccess(vault.UUID, user.UUID, acl));
}

Status VaultAPI::UpdateGroupAccess(const model::Group& group, const model::VaultInfo& vault, uint64_t acl) const {
  return client_.Send(endpoint::UpdateGroupVaultAccess(vault.UUID, group.UUID, acl));
}

Status VaultAPI::RemoveUserAccess(const model::User& user, const model::VaultInfo& vault) const {
  return client_.Send(endpoint::RemoveUserVaultAccess(vault.UUID, user.UUID));
}

Status VaultAPI::RemoveGroup(const model::Group& group, const model::VaultInfo& vault) const {
  return client_.Send(endpoint::RemoveGroupVaultAccess(vault.UUID, group.UUID));
}

}  // namespace qx::api
