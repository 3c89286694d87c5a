/*
 * Tells a client what a new vault needs and then creates it. Both preflight and create take the
 * required groups from mandatoryGroups, so a vault built from the preflight reply names the groups
 * that create will look for, as long as the state has not changed in between. The vault reaches
 * StoreNewVault only after all checks have passed.
 */
#include "records/model/vault_icons.h"
#include "sandbox/service/grants.h"

namespace qx::sandbox {
namespace {

model::IconSet vaultIcons(const State& state) {
  model::IconSet set{.Version = "1"};
  for (const std::string& keyword : model::IconKeywordList()) {
    // Each keyword must have an icon file, as the result is dereferenced without a test. The
    // address leads to the public icon route below.
    set.Icons.push_back({fmt::format("{}/icons/{}", state.URL, *model::IconFileForKeyword(keyword)), keyword});
  }
  return set;
}

std::vector<std::string> mandatoryGroups(State& state) {
  std::vector<std::string> uuids;
  for (const std::string_view type : {model::group_type::kRecovery, model::group_type::kOwners}) {
    // A group type that the state lacks is skipped instead of failing. A group may end up in the
    // list twice, which does no harm to create, since it only tests membership.
    if (const model::Group* group = state.GroupByType(type)) uuids.push_back(group->UUID);
  }
  uuids.insert(uuids.end(), state.DefaultVaultGroups.begin(), state.DefaultVaultGroups.end());
  return uuids;
}

Result<Reply> preflight(Call& call) {
  QX_TRY(call.Require(model::kPermissionCreateVault));
  State& state = call.Stored;
  model::CreateVaultPreflight reply{mandatoryGroups(state), {}, state.AdminsManageNewVaults, vaultIcons(state)};
  // These are the owners and administrators, while the mandatory groups start with recovery and
  // owners, so the owners can appear in both lists.
  for (const std::string_view type : {model::group_type::kOwners, model::group_type::kAdministrators}) {
    if (const model::Group* group = state.GroupByType(type)) reply.AdminGroupUUIDs.push_back(group->UUID);
  }
  return reply;
}

Result<Reply> policy(Call& call) {
  return json::Object{{"definition", json::Object{{"groupUuids", json::ToValue(call.Stored.DefaultVaultGroups)}}}};
}

Result<Reply> icons(Call& call) { return vaultIcons(call.Stored); }

// In place of a picture, a text by which the icon can be told.
Result<Reply> icon(Call& call) { return Reply::Bytes("icon " + call.Args[0]); }

Result<Reply> create(Call& call) {
  QX_TRY(call.Require(model::kPermissionCreateVault));
  auto vault = QX_TRY(call.Read<model::Vault>());
  if (vault.Type != model::vault_type::kUserCreated || !vault.EncAttrs) return Fail("that is no new vault");
  if (call.Stored.Vaults.contains(vault.UUID)) return Refusal(409);

  std::set<std::string> accessors;
  for (const model::VaultAccess& entry : vault.Access) {
    QX_TRY(CheckEntry(call, entry));
    // The set holds UUIDs without their type, so a UUID can stand in the list just once, whatever
    // its type: with entries for a, b and a, the third insertion reports false and creation fails.
    if (entry.VaultUUID != vault.UUID || !accessors.insert(entry.AccessorUUID).second) {
      return Fail("the entry of {} is out of place", entry.AccessorUUID);
    }
  }
  std::vector<std::string> required = mandatoryGroups(call.Stored);
  // The creator needs an entry too, or the new vault could be out of its own maker's reach.
  required.push_back(call.Session->UserUUID);
  for (const std::string& uuid : required) {
    if (!accessors.contains(uuid)) return Fail("the vault lacks an entry for {}", uuid);
  }
  StoreNewVault(call.Stored, std::move(vault));
  return Reply();
}

}  // namespace

Routes VaultCreationRoutes() {
  return {
      {"GET /api/v1/vault/preflight/create", preflight},
      {"GET /api/v2/policies/vault-management/vault-default-permissions", policy},
      {"GET /api/v1/icons/vaults", icons},
      {"GET /icons/*", icon, Route::kPublic},
      {"POST /api/v2/vault", create},
  };
}

}  // namespace qx::sandbox
