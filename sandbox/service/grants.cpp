#include "sandbox/service/grants.h"

#include "base/text/strings.h"
#include "sandbox/service/permissions.h"

namespace qx::sandbox {

Status CheckAddressed(const model::VaultAccess& entry, std::string_view keysetUUID) {
  if (entry.EncryptedBy != keysetUUID || entry.EncVaultKey.KID != keysetUUID) {
    return Fail("the vault key is not encrypted to {}", entry.AccessorUUID);
  }
  if (entry.ACL == 0) return Fail("the entry of {} grants nothing", entry.AccessorUUID);
  return {};
}

Status CheckAddressed(const model::GroupMembership& membership, const model::Group& group,
                      std::string_view keysetUUID) {
  const auto& keyset = membership.Keyset;
  if (membership.GroupUUID != group.UUID || !keyset || keyset->UUID != group.ActiveKeysetUUID ||
      keyset->EncryptedBy != keysetUUID) {
    return Fail("the keyset of group {} is not encrypted to {}", group.UUID, membership.MemberUUID);
  }
  if (membership.Role != model::membership_role::kManager && membership.Role != model::membership_role::kMember) {
    return Fail("there is no role {}", Quote(membership.Role));
  }
  return {};
}

Status CheckEntry(const Call& call, const model::VaultAccess& entry) {
  if (entry.AccessorType == model::accessor_type::kGroup) {
    return CheckAddressed(entry, QX_TRY(call.FindGroup(entry.AccessorUUID))->ActiveKeysetUUID);
  }
  if (entry.AccessorType != model::accessor_type::kUser)
    return Fail("there is no accessor type {}", entry.AccessorType);
  const User* user = QX_TRY(call.FindUser(entry.AccessorUUID));
  if (user->Record.State == model::user_state::kPending) return Refusal(kNotConfirmed);
  return CheckAddressed(entry, user->Keyset.UUID);
}

Status RequireManagerOf(const Call& call, const model::Group& group) {
  for (const model::GroupMembership& membership : group.Memberships) {
    if (membership.MemberUUID == call.Session->UserUUID && membership.Role == model::membership_role::kManager)
      return {};
  }
  return call.Require(kManageGroups);
}

void StoreNewVault(State& state, model::Vault vault) {
  vault.CreatedAt = vault.UpdatedAt = Now();
  const std::string uuid = vault.UUID;
  state.Vaults[uuid] = {.Record = std::move(vault)};
}

model::User NewUserRecord(std::string uuid, const model::UserRegistration& registration, std::string_view state,
                          std::string_view type) {
  model::User user{.UUID = std::move(uuid),
                   .CreatedAt = Now(),
                   .UpdatedAt = Now(),
                   .Email = registration.Email,
                   .FirstName = registration.FirstName,
                   .LastName = registration.LastName,
                   .Name = registration.Name,
                   .AttrVersion = 1,
                   .KeysetVersion = 1,
                   .State = std::string(state),
                   .Type = std::string(type),
                   .Language = registration.Language,
                   .AccountKeyFormat = registration.AccountKeyFormat,
                   .AccountKeyUUID = registration.AccountKeyUUID};
  Rename(user, user.FullName());
  return user;
}

void Rename(model::User& user, std::string_view name) {
  const text::Halves names = user.IsServiceAccount() ? text::Halves{name} : text::Cut(name, " ");
  user.FirstName = names.Before;
  user.LastName = names.After;
  user.Name = name;
}

}  // namespace qx::sandbox
