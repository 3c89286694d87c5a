#include "secrets/search/group.h"

#include "secrets/search/vault.h"
#include "velmo/api/groups.h"

namespace qx::search {

Result<VaultGroups> GroupsByVault(velmo::API& api, std::string_view vaultQuery) {
  const model::Vault vault = QX_TRY(VaultFromQueryEncrypted(api, vaultQuery, {model::vault_attr::kAccessors}));
  std::vector<model::Group> groups = QX_TRY(api.Groups().GetByVaultModel(vault));
  return VaultGroups{std::move(groups), vault.UUID};
}

}  // namespace qx::search
