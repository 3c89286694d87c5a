/*
 * Describes a group, the vault access it may carry and the options for fetching it. GroupsAPI::Get
 * takes a group ID with a GroupGetParams, and the answer is decoded through the Describe of Group
 * and VaultAccess.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "peers/sdk/client.h"

namespace qx::sdk {

struct VaultAccess {
  std::string VaultUUID;
  std::string AccessorType;
  std::string AccessorUUID;
  uint32_t Permissions = 0;

  static void Describe(auto& self, auto& field) {
    field("vaultUuid", self.VaultUUID);
    field("accessorType", self.AccessorType);
    field("accessorUuid", self.AccessorUUID);
    field("permissions", self.Permissions);
  }
};

struct Group {
  std::string ID;
  std::string Title;
  std::string Description;
  std::string GroupType;
  std::string State;
  // The sdk:: is needed because the member has the type's own name, which would otherwise change
  // its meaning within the struct. Unset means the reply held no such list, which differs from an
  // empty one.
  std::optional<std::vector<sdk::VaultAccess>> VaultAccess;

  static void Describe(auto& self, auto& field) {
    field("id", self.ID);
    field("title", self.Title);
    field("description", self.Description);
    field("groupType", self.GroupType);
    field("state", self.State);
    field("vaultAccess", self.VaultAccess, json::kOmitEmpty);
  }
};

struct GroupGetParams {
  std::optional<bool> VaultPermissions;

  static void Describe(auto& self, auto& field) { field("vaultPermissions", self.VaultPermissions, json::kOmitEmpty); }
};

class GroupsAPI : public Operations {
 public:
  using Operations::Operations;

  Result<Group> Get(std::string_view groupID, const GroupGetParams& groupParams) const;
};

}  // namespace qx::sdk
