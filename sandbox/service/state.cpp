#include "sandbox/service/state.h"

#include <algorithm>

#include "base/text/quote.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "security/random/random.h"

namespace qx::sandbox {
namespace {

constexpr uint64_t kRecoverOnly = 0x1;

void noteMembershipChange(State& state, std::string_view groupUUID, std::string_view userUUID) {
  ++state.Users.at(std::string(userUUID)).Record.KeysetVersion;
  for (const model::VaultAccess& entry : state.EntriesOf(groupUUID)) ++state.Vaults.at(entry.VaultUUID).AccessVersion;
}

// The right to recover a vault does not show it.
bool shows(const model::VaultAccess& entry) { return entry.ACL != kRecoverOnly; }

bool showsTo(const State& state, const model::VaultAccess& entry, std::string_view userUUID) {
  return shows(entry) && state.Reaches(entry.AccessorUUID, userUUID);
}

bool hasMember(const model::Group& group, std::string_view userUUID) {
  return std::ranges::any_of(
      group.Memberships, [&](const model::GroupMembership& membership) { return membership.MemberUUID == userUUID; });
}

}  // namespace

User* State::UserByEmail(std::string_view email) {
  for (auto& [id, user] : Users) {
    if (text::EqualFold(user.Record.Email, email) && user.Record.State != model::user_state::kDeleted) return &user;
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
  std::optional<model::VaultAccess> combined;
  for (const model::VaultAccess& entry : vault.Record.Access) {
    if (!showsTo(*this, entry, userUUID)) continue;
    if (!combined) combined = entry;
    combined->ACL |= entry.ACL;
    combined->AccessVersion = vault.AccessVersion;
  }
  return combined;
}

std::vector<std::string_view> State::AccessorsOf(std::string_view userUUID) const {
  std::vector<std::string_view> accessors = {userUUID};
  for (const auto& [id, group] : Groups) {
    if (hasMember(group, userUUID)) accessors.push_back(id);
  }
  return accessors;
}

bool State::Shows(const Vault& vault, std::span<const std::string_view> accessors) const {
  return std::ranges::any_of(vault.Record.Access, [&](const model::VaultAccess& entry) {
    return shows(entry) && std::ranges::find(accessors, entry.AccessorUUID) != accessors.end();
  });
}

bool State::Reaches(std::string_view accessorUUID, std::string_view userUUID) const {
  // Most entries are the user's own, and IDs are unique: no group has a user's ID.
  if (accessorUUID == userUUID) return true;
  const auto group = Groups.find(accessorUUID);
  return group != Groups.end() && hasMember(group->second, userUUID);
}

void State::Join(model::GroupMembership membership) {
  membership.CreatedAt = membership.UpdatedAt = Now();
  membership.Version = 1;
  membership.State = model::group_state::kActive;
  noteMembershipChange(*this, membership.GroupUUID, membership.MemberUUID);
  Groups.at(membership.GroupUUID).Memberships.push_back(std::move(membership));
}

void State::Leave(model::Group& group, std::string_view userUUID) {
  if (!Reaches(group.UUID, userUUID)) return;
  noteMembershipChange(*this, group.UUID, userUUID);
  std::erase_if(group.Memberships, [id = std::string(userUUID)](const auto& held) { return held.MemberUUID == id; });
}

void State::DropAccess(std::string_view accessorUUID) {
  const auto isTheirs = [&](const auto& entry) { return entry.AccessorUUID == accessorUUID; };
  for (auto& [id, vault] : Vaults) {
    if (std::erase_if(vault.Record.Access, isTheirs) != 0) ++vault.AccessVersion;
  }
  for (auto& [type, store] : Objects) std::erase_if(store.Accessors, isTheirs);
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
  if (!attributes.contains("recoverable-ks")) record.RecoverableKeyset.reset();
  if (!attributes.contains("memberships")) record.Memberships.clear();
  if (attributes.contains("vault-access")) record.VaultAccess = EntriesOf(record.UUID);
  return record;
}

time::Time Now() { return time::Time::Now().UTC().Truncate(1s); }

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

Status CheckEmailAddress(std::string_view email) {
  const text::Halves parts = text::Cut(email, "@");
  const std::vector<std::string> labels = text::Split(parts.After, ".");
  const bool printable = std::all_of(email.begin(), email.end(), [](unsigned char c) { return c > ' ' && c != 0x7f; });
  if (email.size() > 254 || !printable || parts.Before.empty() || text::Contains(parts.After, "@") ||
      labels.size() < 2 || std::any_of(labels.begin(), labels.end(), [](const auto& label) { return label.empty(); })) {
    return Fail("{} is not an email address", Quote(email));
  }
  return {};
}

std::string NewID() { return random::ClientUUID(); }
std::string NewUpperCaseID() { return text::ToUpper(NewID()); }

}  // namespace qx::sandbox
