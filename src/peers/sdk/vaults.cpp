/*
 * Turns each vault operation into a call of the core by name, with its arguments as named JSON
 * members, and decodes the answer into the type asked for. Nothing is checked or kept here, so
 * errors come back as the client gives them. The operation and member names are the core's and
 * must match it exactly.
 */
#include "peers/sdk/vaults.h"

namespace qx::sdk {

VaultsAPI Client::Vaults() const { return VaultsAPI(*this); }

Result<Vault> VaultsAPI::Create(const VaultCreateParams& params) const {
  return client_.Invoke<Vault>("VaultsCreate", {{"params", json::ToValue(params)}});
}

// The "params" member is sent even when the caller gives none.
Result<std::vector<VaultOverview>> VaultsAPI::List(const std::optional<VaultListParams>& params) const {
  return client_.Invoke<std::vector<VaultOverview>>("VaultsList", {{"params", json::ToValue(params)}});
}

Result<VaultOverview> VaultsAPI::GetOverview(std::string_view vaultID) const {
  return client_.Invoke<VaultOverview>("VaultsGetOverview", {{"vault_id", vaultID}});
}

// The parameters go under "vault_params" here, unlike the "params" of the other calls.
Result<Vault> VaultsAPI::Get(std::string_view vaultID, const VaultGetParams& vaultParams) const {
  return client_.Invoke<Vault>("VaultsGet", {{"vault_id", vaultID}, {"vault_params", json::ToValue(vaultParams)}});
}

Result<Vault> VaultsAPI::Update(std::string_view vaultID, const VaultUpdateParams& params) const {
  return client_.Invoke<Vault>("VaultsUpdate", {{"vault_id", vaultID}, {"params", json::ToValue(params)}});
}

Status VaultsAPI::Delete(std::string_view vaultID) const {
  return client_.Invoke("VaultsDelete", {{"vault_id", vaultID}});
}

Status VaultsAPI::GrantGroupPermissions(std::string_view vaultID,
                                        const std::vector<GroupAccess>& groupPermissionsList) const {
  return client_.Invoke("VaultsGrantGroupPermissions",
                        {{"vault_id", vaultID}, {"group_permissions_list", json::ToValue(groupPermissionsList)}});
}

// Takes no vault ID of its own, because each entry names its vault, so one call can cover several
// vaults.
Status VaultsAPI::UpdateGroupPermissions(const std::vector<GroupVaultAccess>& groupPermissionsList) const {
  return client_.Invoke("VaultsUpdateGroupPermissions",
                        {{"group_permissions_list", json::ToValue(groupPermissionsList)}});
}

Status VaultsAPI::RevokeGroupPermissions(std::string_view vaultID, std::string_view groupID) const {
  return client_.Invoke("VaultsRevokeGroupPermissions", {{"vault_id", vaultID}, {"group_id", groupID}});
}

}  // namespace qx::sdk
