/*
 * Lists, shows, changes and deletes existing vaults. The handlers reach a vault through OpenVault,
 * plainly for reading and with the manage permission for changes. What list and get return is
 * shaped by vaultRecord, which works on a copy, so the counts it fills in and the entries it
 * strips leave the stored record untouched.
 */
#include <algorithm>

#include "records/model/permissions.h"
#include "sandbox/service/route.h"

namespace qx::sandbox {
namespace {

// Without "accessors", a caller sees only the entries that reach it.
model::Vault vaultRecord(const Call& call, const Vault& vault) {
  const std::set<std::string> attributes = call.Words();
  // The groups are requested because BelongsToGroup below needs them to keep the entries that
  // reach the caller through a group.
  const model::User me = call.Stored.UserRecord(call.Me(), {"groups"});
  model::Vault record = vault.Record;
  // The count is added to the value in the copy, so the stored record has to keep zero there.
  for (const auto& [id, item] : vault.Items)
    record.ActiveItemCount += item.Trashed == model::item_state::kActive ? 1 : 0;
  if (attributes.contains("combined-access")) record.CombinedAccess = call.Stored.CombinedAccess(vault, me.UUID);
  if (!attributes.contains("accessors")) {
    // Of three entries, for the caller, for one of the caller's groups and for a stranger, the
    // first two stay.
    std::erase_if(record.Access, [&](const model::VaultAccess& entry) {
      return entry.AccessorUUID != me.UUID && !me.BelongsToGroup(entry.AccessorUUID);
    });
    return record;
  }
  // The count and the two lists of UUIDs are filled only in this full form. An entry whose type is
  // not the user type is listed as a group.
  record.AccessorCount = record.Access.size();
  for (const model::VaultAccess& entry : record.Access) {
    (entry.AccessorType == model::accessor_type::kUser ? record.UserUUIDs : record.GroupUUIDs)
        .push_back(entry.AccessorUUID);
  }
  return record;
}

// An empty UUID means no filter, so list can pass on a query parameter without testing it first.
// The accessor's type is not compared.
bool hasAccessor(const Vault& vault, std::string_view uuid) {
  return uuid.empty() || std::any_of(vault.Record.Access.begin(), vault.Record.Access.end(),
                                     [&](const model::VaultAccess& entry) { return entry.AccessorUUID == uuid; });
}

Result<Reply> list(Call& call) {
  const url::Values query = call.Request.Target.Query();
  std::vector<model::Vault> vaults;
  for (const auto& [id, vault] : call.Stored.Vaults) {
    // A vault that the caller cannot open is passed over instead of failing the whole list. If
    // both filters are given, both must hold.
    if (call.OpenVault(id) && hasAccessor(vault, query.Get("user")) && hasAccessor(vault, query.Get("group"))) {
      vaults.push_back(vaultRecord(call, vault));
    }
  }
  return vaults;
}

Result<Reply> get(Call& call) {
  // A vault out of reach looks like one that does not exist.
  const Result<Vault*> vault = call.OpenVault(call.Args[0]);
  if (!vault) return Refusal(404);
  return vaultRecord(call, **vault);
}

Result<Reply> remove(Call& call) {
  const Vault* vault = QX_TRY(call.OpenVault(call.Args[0], model::permission::kManageVault));
  if (vault->Record.Type == model::vault_type::kPersonal) return Refusal(403);
  // The erase destroys what the pointer refers to, so it has to follow the last use of it.
  call.Stored.Vaults.erase(call.Args[0]);
  return Reply();
}

Result<Reply> updateAttributes(Call& call) {
  model::Vault& stored = QX_TRY(call.OpenVault(call.Args[0], model::permission::kManageVault))->Record;
  // Only the encrypted attributes are taken from the body; whatever else it says about the vault
  // is ignored.
  const auto changed = QX_TRY(call.Read<model::Vault>());
  if (!changed.EncAttrs) return Fail("the vault has no attributes");
  stored.EncAttrs = changed.EncAttrs;
  stored.UpdatedAt = Now();
  ++stored.AttrVersion;
  return Reply();
}

// Serves both the enabling and the disabling route. Neither stores a mode; all that changes is the
// attribute version.
Result<Reply> changeFarwendMode(Call& call) {
  ++QX_TRY(call.OpenVault(call.Args[0], model::permission::kManageVault))->Record.AttrVersion;
  return Reply();
}

}  // namespace

Routes VaultRoutes() {
  return {
      {"GET /api/v1/vaults", list},
      {"GET /api/v3/vault/*", get},
      {"DELETE /api/v4/vault/*", remove},
      {"PUT /api/v1/vault/*/attrs", updateAttributes},
      {"PUT /api/v1/vault/*/enablefarwend", changeFarwendMode},
      {"PUT /api/v1/vault/*/disablefarwend", changeFarwendMode},
  };
}

}  // namespace qx::sandbox
