/*
 * Describes the requests that list, create, change and delete vaults, and those that set who has
 * access to them. A Route gathers path, query and body, and Asks closes it with what the reply is
 * held to. Access changes, for a person or a group, count as changes of the vault, so the vault's
 * ID is the one handed to Asks.
 */
#include "velmo/endpoint/vaults.h"

#include "records/model/vault.h"
#include "velmo/endpoint/route.h"

namespace qx::endpoint {
namespace {

// Wraps the entries in an object under "vaultaccess", as the route takes no bare array.
struct VaultAccessRequest {
  std::vector<model::VaultAccess> Entries;

  static void Describe(auto& self, auto& field) { field("vaultaccess", self.Entries); }
};

}  // namespace

// Both restrictions may be set together, and empty ones drop out of the query. The expectation is
// the same with or without a filter.
Endpoint ListVaults(const VaultsFilter& filter, const Attributes& attributes) {
  return Route(kGet, "/api/v1/vaults")
      .Query("group", filter.GroupUUID)
      .Query("user", filter.UserUUID)
      .Attrs(attributes)
      .Asks(request::Asked::Vaults());
}

Endpoint GetVault(std::string_view vaultUUID, const Attributes& attributes) {
  return Route(kGet, "/api/v3/vault/{}", {vaultUUID})
      .Attrs(attributes)
      .Asks(request::Asked::Object(vaultUUID, vaultUUID));
}

Endpoint CreateVaultPreflight() {
  return Route(kGet, "/api/v1/vault/preflight/create").Asks(request::Asked::Nothing(unchecked::kPreflight));
}

Endpoint GetVaultDefaultPermissionsPolicy() {
  return Route(kGet, "/api/v2/policies/vault-management/vault-default-permissions")
      .Asks(request::Asked::Nothing(unchecked::kAccountWide));
}

// No ID is handed to Asks, even if the vault record has one: the reply is "{}" and shows no vault
// to compare.
Endpoint CreateVault(const model::Vault& vault) {
  return Route(kPost, "/api/v2/vault").JSON(vault).Asks(request::Asked::Nothing(unchecked::kMade));
}

Endpoint DeleteVault(std::string_view vaultUUID) {
  return Route(kDelete, "/api/v4/vault/{}", {vaultUUID})
      .Asks(request::Asked::Deletion(seen::Kind::kVault, {std::string(vaultUUID)}));
}

// The record's own UUID fills the path and names the changed vault, so it must be set before the
// call.
Endpoint UpdateVaultAttrs(const model::Vault& vault) {
  return Route(kPut, "/api/v1/vault/{}/attrs", {vault.UUID})
      .JSON(vault)
      .Asks(request::Asked::Change(seen::Kind::kVault, {vault.UUID}));
}

// Both paths have a single "{}", so the same segment fits whichever one is chosen.
Endpoint ChangeVaultFarwendMode(std::string_view vaultUUID, bool enable) {
  return Route(kPut, enable ? "/api/v1/vault/{}/enablefarwend" : "/api/v1/vault/{}/disablefarwend", {vaultUUID})
      .Asks(request::Asked::Change(seen::Kind::kVault, {std::string(vaultUUID)}));
}

Endpoint GetIcons(std::string_view set) {
  return Route(kGet, "/api/v1/icons/{}", {set})
      .Asks(request::Asked::Nothing("a set of icons, which names nothing sent"));
}

Endpoint GetTransferPersonalVault(std::string_view userUUID) {
  return Route(kGet, "/api/v1/provision/user/{}/personalvault", {userUUID})
      .Asks(request::Asked::Nothing("a vault whose record does not name the user"));
}

// Adds entries in one call; the two update routes below set the access of one user or group each
// and need no body.
Endpoint AddVaultAccess(std::string_view vaultUUID, const std::vector<model::VaultAccess>& entries) {
  return Route(kPatch, "/api/v2/vault/{}/vaultaccess", {vaultUUID})
      .JSON(VaultAccessRequest{entries})
      .Asks(request::Asked::Change(seen::Kind::kVault, {std::string(vaultUUID)}));
}

// Carries everything in the path: vault "v", user "u" and acl 6 give "/api/v1/acl/person/v/u/6".
// The number is written in decimal, and the vault comes before the user.
Endpoint UpdateUserVaultAccess(std::string_view vaultUUID, std::string_view userUUID, uint64_t acl) {
  return Route(kPatch, "/api/v1/acl/person/{}/{}/{}", {vaultUUID, userUUID, acl})
      .Asks(request::Asked::Change(seen::Kind::kVault, {std::string(vaultUUID)}));
}

Endpoint RemoveUserVaultAccess(std::string_view vaultUUID, std::string_view userUUID) {
  return Route(kDelete, "/api/v1/vault/{}/person/{}", {vaultUUID, userUUID})
      .Asks(request::Asked::Change(seen::Kind::kVault, {std::string(vaultUUID)}));
}

// The same order as for a user, but on version 2 of the path.
Endpoint UpdateGroupVaultAccess(std::string_view vaultUUID, std::string_view groupUUID, uint64_t acl) {
  return Route(kPatch, "/api/v2/acl/group/{}/{}/{}", {vaultUUID, groupUUID, acl})
      .Asks(request::Asked::Change(seen::Kind::kVault, {std::string(vaultUUID)}));
}

Endpoint RemoveGroupVaultAccess(std::string_view vaultUUID, std::string_view groupUUID) {
  return Route(kDelete, "/api/v1/vault/{}/group/{}", {vaultUUID, groupUUID})
      .Asks(request::Asked::Change(seen::Kind::kVault, {std::string(vaultUUID)}));
}

}  // namespace qx::endpoint
