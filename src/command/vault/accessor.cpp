/*
 * Lets the vault commands treat users and groups alike. Find looks up one or the other and stores
 * it together with the vaults API. The other methods then ask which of the two is held and read
 * its fields or make the matching API call, taking a missing user to mean that there is a group.
 */
#include "command/vault/accessor.h"

#include "base/text/strings.h"
#include "secrets/search/people.h"
#include "velmo/api/groups.h"
#include "velmo/api/vaults.h"

namespace qx::command {

Result<VaultAccessor> VaultAccessor::Find(velmo::API& api, std::string_view type, std::string_view query) {
  // Only the user type is tested for; other types are looked up as a group.
  if (type == model::accessor_type::kUser) {
    using namespace model::user_attr;
    auto user = QX_TRY(search::UserFromQuery(api, query, {kPubkey, kGroups, kVaultAccess}));
    return VaultAccessor(api.Vaults(), std::move(user));
  }
  using namespace model::group_attr;
  // Both lookups ask for kVaultAccess, because Entries hands out that list.
  auto group = QX_TRY(search::GroupFromQuery(api, query, {kPubkey, kVaultAccess}));
  return VaultAccessor(api.Vaults(), std::move(group));
}

std::string_view VaultAccessor::UUID() const { return user() ? user()->UUID : group()->UUID; }

// The reference points into the stored user or group, so it must not outlive this object.
const std::vector<model::VaultAccess>& VaultAccessor::Entries() const {
  return user() ? user()->VaultAccess : group()->VaultAccess;
}

// A user gives false without the rule for groups being asked.
bool VaultAccessor::AlwaysManages() const { return group() && api::AlwaysManages(*group()); }

Status VaultAccessor::Add(const local::DecryptedVault& vault, uint64_t acl) const {
  // Only success or failure is passed on to the caller.
  QX_TRY(user() ? vaults_.AddUserAccess(*user(), vault, acl) : vaults_.AddGroupAccess(*group(), vault, acl));
  return {};
}

Status VaultAccessor::Update(const model::VaultInfo& vault, uint64_t acl) const {
  return user() ? vaults_.UpdateUserAccess(*user(), vault, acl) : vaults_.UpdateGroupAccess(*group(), vault, acl);
}

Status VaultAccessor::Remove(const model::VaultInfo& vault) const {
  return user() ? vaults_.RemoveUserAccess(*user(), vault) : vaults_.RemoveGroup(*group(), vault);
}

output::VaultAccess VaultAccessor::Report(const local::DecryptedVault& vault,
                                          const std::vector<std::string>& permissions) const {
  output::VaultAccess report{
      .VaultID = vault.UUID, .VaultName = vault.Attrs.Name, .Permissions = text::Join(permissions, ",")};
  // One pair of fields is filled and the other keeps its defaults, which shows whether the report
  // is about a user or a group.
  if (user()) {
    report.UserID = user()->UUID;
    report.UserEmail = user()->Email;
  } else {
    report.GroupID = group()->UUID;
    report.GroupName = group()->Name;
  }
  return report;
}

}  // namespace qx::command
