#pragma once

#include <string_view>

#include "records/model/user.h"
#include "sandbox/service/route.h"

// What the routes that make users or hand out keys have in common. The service cannot open a key, but it can tell
// whether one is addressed to the right keyset.
namespace qx::sandbox {

// The status with which keys are refused to someone who is not yet confirmed.
inline constexpr int kNotConfirmed = 434;

Status CheckAddressed(const model::VaultAccess& entry, std::string_view keysetUUID);
Status CheckAddressed(const model::GroupMembership& membership, const model::Group& group, std::string_view keysetUUID);

// Also that the accessor exists and may be given keys.
Status CheckEntry(const Call& call, const model::VaultAccess& entry);

// 403 unless the caller manages the group, or all groups.
Status RequireManagerOf(const Call& call, const model::Group& group);

// Stores a vault that a client has made.
void StoreNewVault(State& state, model::Vault vault);

model::User NewUserRecord(std::string uuid, const model::UserRegistration& registration, std::string_view state,
                          std::string_view type);
// Sets the full name, and the first and last names that follow from it.
void Rename(model::User& user, std::string_view name);

}  // namespace qx::sandbox
