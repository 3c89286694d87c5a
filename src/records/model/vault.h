#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.h"
#include "base/time/time.h"
#include "records/model/audit_event.h"
#include "records/model/codes.h"
#include "records/model/permissions.h"
#include "security/crypto/message.h"

namespace qx::model {

// One accessor's entry on a vault.
struct VaultAccess {
  std::string VaultUUID;
  std::string AccessorType;
  std::string AccessorUUID;
  uint32_t AccessVersion = 0;
  uint64_t ACL = 0;
  uint32_t LeaseTimeout = 0;
  uint32_t VaultKeySN = 0;
  std::string EncryptedBy;  // the accessor's keyset
  crypto::JweB EncVaultKey;

  static void Describe(auto& self, auto& field) {
    field("vaultUuid", self.VaultUUID);
    field("accessorType", self.AccessorType);
    field("accessorUuid", self.AccessorUUID);
    field("accessVersion", self.AccessVersion, json::kOmitEmpty);
    field("acl", self.ACL);
    field("leaseTimeout", self.LeaseTimeout);
    field("vaultKeySN", self.VaultKeySN);
    field("encryptedBy", self.EncryptedBy);
    field("encVaultKey", self.EncVaultKey);
  }
};

// What a vault has both as the service sends it and once it is decrypted.
struct VaultInfo {
  std::string UUID;
  std::string Type;
  time::Time CreatedAt;
  time::Time UpdatedAt;
  uint32_t AttrVersion = 0;
  uint32_t ContentVersion = 0;
  std::vector<json::Raw> ArchivedKeys;
  uint32_t ActiveItemCount = 0;
  uint64_t ClientAccess = 0;
  std::vector<std::string> UserUUIDs;
  std::vector<std::string> GroupUUIDs;
  uint32_t AccessorCount = 0;
  std::vector<VaultAccess> Access;
  std::optional<VaultAccess> CombinedAccess;  // of the asking user; where present, it alone gives their rights
  std::vector<AuditEvent> Activities;

  bool AllowsReadAccess() const;
  bool HasPermissions(const std::vector<VaultPermission>& permissions) const;
};

struct Vault : VaultInfo {
  std::optional<crypto::JweB> EncAttrs;

  static void Describe(auto& self, auto& field) {
    field("uuid", self.UUID);
    field("type", self.Type);
    field("createdAt", self.CreatedAt);
    field("updatedAt", self.UpdatedAt);
    field("attrVersion", self.AttrVersion);
    field("contentVersion", self.ContentVersion);
    field("encAttrs", self.EncAttrs);
    field("archivedKeys", self.ArchivedKeys, json::kOmitEmpty);
    field("activeItemCount", self.ActiveItemCount);
    field("clientAccess", self.ClientAccess);
    field("userUUIDs", self.UserUUIDs, json::kOmitEmpty);
    field("groupUUIDs", self.GroupUUIDs, json::kOmitEmpty);
    field("accessorCount", self.AccessorCount, json::kOmitEmpty);
    field("access", self.Access, json::kOmitEmpty);
    field("combinedAccess", self.CombinedAccess, json::kOmitEmpty);
    field("activities", self.Activities, json::kOmitEmpty);
  }
};

// The name under which such an account shows a personal vault; empty for an unknown type.
std::string_view PersonalVaultName(std::string_view accountType);

}  // namespace qx::model
