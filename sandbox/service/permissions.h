#pragma once

#include <cstdint>

#include "records/model/group.h"

// The account permissions that routes ask for, beside those of records/model/group.h, and who has them.
namespace qx::sandbox {

inline constexpr uint64_t kRecoverAccounts = 0x100;
inline constexpr uint64_t kAddPerson = 0x2000;
inline constexpr uint64_t kChangePersonName = 0x4000;
inline constexpr uint64_t kSuspendPerson = 0x8000;
inline constexpr uint64_t kDeletePerson = 0x10000;
inline constexpr uint64_t kManageGroups = 0x800000;

// Administrators have all but provisioning, billing and ending the account; owners lack only the first.
inline constexpr uint64_t kAdministratorsPermissions = model::kPermissionAdmin | 0x0FBBFF00;
inline constexpr uint64_t kOwnersPermissions = model::kPermissionOwner | kAdministratorsPermissions | 0xF0000000;
inline constexpr uint64_t kProvisionManagersPermissions = model::kPermissionProvisionPeople | kAddPerson;

}  // namespace qx::sandbox
