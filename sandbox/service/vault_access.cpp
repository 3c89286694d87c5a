/*
 * Grants, changes and withdraws access to shared vaults by editing the access list in the vault's
 * record. The handlers start with sharedVault, which asks for the right to manage the vault and
 * refuses personal ones, and use findEntry to look an accessor up. A successful change raises the
 * vault's AccessVersion.
 */
#include <algorithm>

#include "base/text/strings.h"
#include "records/model/permissions.h"
#include "sandbox/service/grants.h"

namespace qx::sandbox {
namespace {

using Entries = std::vector<model::VaultAccess>;

Result<Vault*> sharedVault(const Call& call) {
  Vault* vault = QX_TRY(call.OpenVault(call.Args[0], model::permission::kManageVault));
  if (vault->Record.Type == model::vault_type::kPersonal) return Refusal(403);
  return vault;
}

// Type and UUID must both match, so a group's UUID sent to a person route gives 404. The iterator
// holds only until the list next grows or shrinks.
Result<Entries::iterator> findEntry(Vault& vault, std::string_view type, std::string_view uuid) {
  Entries& entries = vault.Record.Access;
  const auto found = std::find_if(entries.begin(), entries.end(), [&](const model::VaultAccess& entry) {
    return entry.AccessorType == type && entry.AccessorUUID == uuid;
  });
  if (found == entries.end()) return Refusal(404);
  return found;
}

Result<Reply> add(Call& call) {
  Vault* vault = QX_TRY(sharedVault(call));
  const auto entries = QX_TRY(json::FromValue<Entries>(QX_TRY(call.Read<json::Value>())["vaultaccess"]));
  if (entries.empty()) return Fail("there is nothing to grant");
  // Every entry is checked before the first is stored, so one bad entry leaves the list as it was.
  for (const model::VaultAccess& entry : entries) {
    QX_TRY(CheckEntry(call, entry));
    if (entry.VaultUUID != call.Args[0]) return Fail("the entry is for another vault");
    // Here finding an entry is the failure: an accessor already in the list has to go through
    // update instead.
    if (findEntry(*vault, entry.AccessorType, entry.AccessorUUID)) return Refusal(409);
  }
  vault->Record.Access.insert(vault->Record.Access.end(), entries.begin(), entries.end());
  ++vault->AccessVersion;
  return Reply();
}

// The accessor type is a template argument, so one body serves persons and groups, and each
// instance is a plain function that fits the route table.
template <const std::string_view& AccessorType>
Result<Reply> update(Call& call) {
  // The wildcards of the route are read in order: the vault, the accessor, the new rights.
  Vault* vault = QX_TRY(sharedVault(call));
  const auto entry = QX_TRY(findEntry(*vault, AccessorType, call.Args[1]));
  const uint64_t acl = QX_TRY(text::ParseUint(call.Args[2]));
  if (acl == 0) return Fail("an entry without rights has to be removed");
  entry->ACL = acl;
  ++entry->AccessVersion;
  ++vault->AccessVersion;
  return Reply();
}

template <const std::string_view& AccessorType>
Result<Reply> remove(Call& call) {
  Vault* vault = QX_TRY(sharedVault(call));
  const auto entry = QX_TRY(findEntry(*vault, AccessorType, call.Args[1]));
  // Erasing ends the iterator's validity, so nothing after this may use the entry.
  vault->Record.Access.erase(entry);
  ++vault->AccessVersion;
  return Reply();
}

}  // namespace

Routes VaultAccessRoutes() {
  using model::accessor_type::kGroup;
  using model::accessor_type::kUser;
  return {
      {"PATCH /api/v2/vault/*/vaultaccess", add},         {"PATCH /api/v1/acl/person/*/*/*", update<kUser>},
      {"PATCH /api/v2/acl/group/*/*/*", update<kGroup>},  {"DELETE /api/v1/vault/*/person/*", remove<kUser>},
      {"DELETE /api/v1/vault/*/group/*", remove<kGroup>},
  };
}

}  // namespace qx::sandbox
