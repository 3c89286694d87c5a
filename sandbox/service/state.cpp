#include "sandbox/service/state.h"

#include <algorithm>

#include "base/text/unicode.h"
#include "security/random/random.h"

namespace qx::sandbox {

User* State::UserByEmail(std::string_view email) {
  for (auto& [id, user] : Users) {
    if (text::EqualFold(user.Record.Email, email)) return &user;
  }
  return nullptr;
}

model::Group* State::GroupByType(std::string_view type) {
  for (auto& [id, group] : Groups) {
    if (group.Type == type) return &group;
  }
  return nullptr;
}

std::vector<model::GroupMembership> State::MembershipsOf(std::string_view userUUID) const {
  std::vector<model::GroupMembership> memberships;
  for (const auto& [id, group] : Groups) {
    for (const model::GroupMembership& membership : group.Memberships) {
      if (membership.MemberUUID == userUUID) memberships.push_back(membership);
    }
  }
  return memberships;
}

std::vector<model::VaultAccess> State::EntriesOf(std::string_view accessorUUID) const {
  std::vector<model::VaultAccess> entries;
  for (const auto& [id, vault] : Vaults) {
    for (const model::VaultAccess& entry : vault.Record.Access) {
      if (entry.AccessorUUID == accessorUUID) entries.push_back(entry);
    }
  }
  return entries;
}

std::optional<model::VaultAccess> State::CombinedAccess(const Vault& vault, std::string_view userUUID) const {
  const auto reachesUser = [&](const model::VaultAccess& entry) {
    const auto group = Groups.find(entry.AccessorUUID);
    if (group == Groups.end()) return entry.AccessorUUID == userUUID;
    return std::any_of(group->second.Memberships.begin(), group->second.Memberships.end(),
                       [&](const model::GroupMembership& membership) { return membership.MemberUUID == userUUID; });
  };

  std::optional<model::VaultAccess> combined;
  for (const model::VaultAccess& entry : vault.Record.Access) {
    if (!reachesUser(entry)) continue;
    if (!combined) combined = entry;
    combined->ACL |= entry.ACL;
    combined->AccessVersion = vault.AccessVersion;
  }
  return combined;
}

model::User State::UserRecord(const User& user, const std::set<std::string>& attributes) const {
  model::User record = user.Record;
  for (model::GroupMembership& membership : MembershipsOf(record.UUID)) {
    record.CombinedPermissions |= Groups.at(membership.GroupUUID).Permissions;
    if (attributes.contains("groups")) record.Memberships.push_back(std::move(membership));
  }
  if (attributes.contains("pubkey")) record.PubKey = user.Keyset.PubKey;
  if (attributes.contains("vault-access")) record.VaultAccess = EntriesOf(record.UUID);
  return record;
}

model::Group State::GroupRecord(const model::Group& group, const std::set<std::string>& attributes) const {
  model::Group record = group;
  if (!attributes.contains("pubkey")) record.PubKey.reset();
  if (!attributes.contains("memberships")) record.Memberships.clear();
  if (attributes.contains("vault-access")) record.VaultAccess = EntriesOf(record.UUID);
  return record;
}

model::PartialUser Summary(const model::User& user) {
  return {.UUID = user.UUID,
          .FirstName = user.FirstName,
          .LastName = user.LastName,
          .Name = user.Name,
          .Email = user.Email,
          .State = user.State,
          .Type = user.Type,
          .CombinedPermissions = user.CombinedPermissions};
}

std::string NewID() { return random::ClientUUID(); }
std::string NewUpperCaseID() { return text::ToUpper(NewID()); }

}  // namespace qx::sandbox
