/*
 * Declares the vault operations and the records they send and receive. Each record has one
 * Describe that lists its JSON names, and since it takes self as a template parameter, the same
 * list can serve a const record and one being filled. A member added to a record stays out of the
 * JSON until Describe names it too. Optional members are marked to be omitted when empty, which
 * keeps "not given" apart from a real value.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "peers/sdk/client.h"

namespace qx::sdk {

// The answer of Create, Get and Update. Only the ID is sure to be there, so test the other members
// before using them.
struct Vault {
  std::string ID;
  std::optional<std::string> Name;
  std::optional<std::string> Description;
  std::optional<uint32_t> AttributeVersion;
  std::optional<uint32_t> ContentVersion;
  std::optional<uint32_t> Items;
  std::optional<std::string> Type;
  std::optional<time::Time> CreatedAt;
  std::optional<time::Time> UpdatedAt;

  static void Describe(auto& self, auto& field) {
    field("id", self.ID);
    field("name", self.Name, json::kOmitEmpty);
    field("description", self.Description, json::kOmitEmpty);
    field("attributeVersion", self.AttributeVersion, json::kOmitEmpty);
    field("contentVersion", self.ContentVersion, json::kOmitEmpty);
    field("items", self.Items, json::kOmitEmpty);
    field("type", self.Type, json::kOmitEmpty);
    field("createdAt", self.CreatedAt, json::kOmitEmpty);
    field("updatedAt", self.UpdatedAt, json::kOmitEmpty);
  }
};

// The answer of List and GetOverview. Unlike in Vault, nothing is optional, and the name is called
// "title" and the item count "activeItemCount".
struct VaultOverview {
  std::string ID;
  std::string Title;
  std::string Description;
  std::string VaultType;
  uint32_t ActiveItemCount = 0;
  uint32_t ContentVersion = 0;
  uint32_t AttributeVersion = 0;
  time::Time CreatedAt;
  time::Time UpdatedAt;

  static void Describe(auto& self, auto& field) {
    field("id", self.ID);
    field("title", self.Title);
    field("description", self.Description);
    field("vaultType", self.VaultType);
    field("activeItemCount", self.ActiveItemCount);
    field("contentVersion", self.ContentVersion);
    field("attributeVersion", self.AttributeVersion);
    field("createdAt", self.CreatedAt);
    field("updatedAt", self.UpdatedAt);
  }
};

// Title is the one member that is always sent.
struct VaultCreateParams {
  std::string Title;
  std::optional<std::string> Description;
  std::optional<bool> AllowAdminsAccess;

  static void Describe(auto& self, auto& field) {
    field("title", self.Title);
    field("description", self.Description, json::kOmitEmpty);
    field("allowAdminsAccess", self.AllowAdminsAccess, json::kOmitEmpty);
  }
};

// An unset member is left out of the request, so a caller can change the title and not mention the
// description.
struct VaultUpdateParams {
  std::optional<std::string> Title;
  std::optional<std::string> Description;

  static void Describe(auto& self, auto& field) {
    field("title", self.Title, json::kOmitEmpty);
    field("description", self.Description, json::kOmitEmpty);
  }
};

struct VaultGetParams {
  std::optional<bool> Accessors;

  static void Describe(auto& self, auto& field) { field("accessors", self.Accessors, json::kOmitEmpty); }
};

// Optional as a whole in List too, so a caller can leave out the record or only its member.
struct VaultListParams {
  std::optional<bool> DecryptDetails;

  static void Describe(auto& self, auto& field) { field("decryptDetails", self.DecryptDetails, json::kOmitEmpty); }
};

// Names no vault: GrantGroupPermissions takes the vault ID beside the list, and it holds for every
// entry.
struct GroupAccess {
  std::string GroupID;
  uint32_t Permissions = 0;

  static void Describe(auto& self, auto& field) {
    field("groupId", self.GroupID);
    field("permissions", self.Permissions);
  }
};

// Carries its own vault ID, for UpdateGroupPermissions, which takes nothing but the list.
struct GroupVaultAccess {
  std::string VaultID;
  std::string GroupID;
  // Passed on as a plain number. Zero, the default, is sent like any other value.
  uint32_t Permissions = 0;

  static void Describe(auto& self, auto& field) {
    field("vaultId", self.VaultID);
    field("groupId", self.GroupID);
    field("permissions", self.Permissions);
  }
};

class VaultsAPI : public Operations {
 public:
  using Operations::Operations;

  Result<Vault> Create(const VaultCreateParams& params) const;
  Result<std::vector<VaultOverview>> List(const std::optional<VaultListParams>& params = {}) const;
  Result<VaultOverview> GetOverview(std::string_view vaultID) const;
  Result<Vault> Get(std::string_view vaultID, const VaultGetParams& vaultParams) const;
  Result<Vault> Update(std::string_view vaultID, const VaultUpdateParams& params) const;
  Status Delete(std::string_view vaultID) const;
  Status GrantGroupPermissions(std::string_view vaultID, const std::vector<GroupAccess>& groupPermissionsList) const;
  Status UpdateGroupPermissions(const std::vector<GroupVaultAccess>& groupPermissionsList) const;
  Status RevokeGroupPermissions(std::string_view vaultID, std::string_view groupID) const;
};

}  // namespace qx::sdk
