#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.h"
#include "terminal/output/human.h"
#include "terminal/output/vault_type.h"

namespace qx::local {
struct DecryptedVault;
}

namespace qx::output {

struct PartialVault {
  std::string ID;
  std::string Name;
  uint32_t ContentVersion = 0;
  time::Time CreatedAt;
  time::Time UpdatedAt;
  uint32_t ItemCount = 0;

  Human HumanReadable(TimeFormatter) const;
  static void Describe(auto& self, auto& field) {
    field("id", self.ID);
    field("name", self.Name, json::kOmitEmpty);
    field("content_version", self.ContentVersion, json::kOmitEmpty);
    field("created_at", self.CreatedAt);
    field("updated_at", self.UpdatedAt);
    field("items", self.ItemCount);
  }
};

struct Vault : PartialVault {
  std::string Description;
  uint32_t AttrVersion = 0;
  VaultType Type;

  Human HumanReadable(TimeFormatter formatTime) const;
  static void Describe(auto& self, auto& field) {
    PartialVault::Describe(self, field);
    field("description", self.Description, json::kOmitEmpty);
    field("attribute_version", self.AttrVersion, json::kOmitEmpty);
    field("type", self.Type, json::kOmitEmpty);
  }
};

// The outcome of a grant or a revocation.
struct VaultAccess {
  std::string VaultID;
  std::string VaultName;
  std::string GroupID;
  std::string GroupName;
  std::string UserID;
  std::string UserEmail;
  std::string Permissions;  // joined by ","

  Human HumanReadable(TimeFormatter) const;
  static void Describe(auto& self, auto& field) {
    field("vault_id", self.VaultID, json::kOmitEmpty);
    field("vault_name", self.VaultName, json::kOmitEmpty);
    field("group_id", self.GroupID, json::kOmitEmpty);
    field("group_name", self.GroupName, json::kOmitEmpty);
    field("user_id", self.UserID, json::kOmitEmpty);
    field("user_email", self.UserEmail, json::kOmitEmpty);
    field("permissions", self.Permissions);
  }
};

PartialVault PartialVaultFromLocal(const local::DecryptedVault& vault);
Vault VaultFromLocal(const local::DecryptedVault& vault);

// Empty for the placeholder that default vaults carry.
std::string SanitizeVaultDescription(std::string_view description);

// The words of such an account that share a bit with the list, in display order.
std::vector<std::string> ACLToPermissionList(uint64_t acl, std::string_view accountType);

}  // namespace qx::output
