/*
 * Declares the requests for vaults and for the access that users and groups have to them. Each
 * returns an Endpoint that still has to be sent, together with what its reply must show.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "velmo/endpoint/endpoint.h"

namespace qx::model {
// References are enough here, also to a vector of VaultAccess, so the full types are left to the
// source file.
struct Vault;
struct VaultAccess;
}  // namespace qx::model

// Vaults, and who may open them.
namespace qx::endpoint {

// An empty member restricts nothing.
struct VaultsFilter {
  std::string GroupUUID;
  std::string UserUUID;

  // True when a listing would be sent with neither restriction.
  bool empty() const { return GroupUUID.empty() && UserUUID.empty(); }
};

Endpoint ListVaults(const VaultsFilter& filter, const Attributes& attributes = {});
Endpoint GetVault(std::string_view vaultUUID, const Attributes& attributes = {});
Endpoint CreateVaultPreflight();
Endpoint GetVaultDefaultPermissionsPolicy();
Endpoint CreateVault(const model::Vault& vault);
Endpoint DeleteVault(std::string_view vaultUUID);
Endpoint UpdateVaultAttrs(const model::Vault& vault);
Endpoint ChangeVaultFarwendMode(std::string_view vaultUUID, bool enable);
Endpoint GetIcons(std::string_view set);
Endpoint GetTransferPersonalVault(std::string_view userUUID);

Endpoint AddVaultAccess(std::string_view vaultUUID, const std::vector<model::VaultAccess>& entries);
// The vault always comes first, then the user or group; both are plain text, so a swap compiles.
Endpoint UpdateUserVaultAccess(std::string_view vaultUUID, std::string_view userUUID, uint64_t acl);
Endpoint RemoveUserVaultAccess(std::string_view vaultUUID, std::string_view userUUID);
Endpoint UpdateGroupVaultAccess(std::string_view vaultUUID, std::string_view groupUUID, uint64_t acl);
Endpoint RemoveGroupVaultAccess(std::string_view vaultUUID, std::string_view groupUUID);

}  // namespace qx::endpoint
