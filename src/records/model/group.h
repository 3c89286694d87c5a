#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.h"
#include "base/time/time.h"
#include "records/model/vault.h"
#include "security/crypto/keyset.h"

namespace qx::model {

// The bits of the account permissions that this package interprets.
inline constexpr uint64_t kPermissionOwner = uint64_t{1} << 1;
inline constexpr uint64_t kPermissionAdmin = uint64_t{1} << 2;
inline constexpr uint64_t kPermissionCreateVault = uint64_t{1} << 19;
inline constexpr uint64_t kPermissionProvisionPeople = uint64_t{1} << 40;

struct GroupMembership {
  std::string GroupUUID;
  std::string MemberUUID;
  time::Time CreatedAt;
  time::Time UpdatedAt;
  uint32_t Version = 0;
  std::string State;
  std::string Role;
  std::optional<crypto::EncryptedKeysetV1> Keyset;  // the group's keyset, encrypted for the member

  static void Describe(auto& self, auto& field) {
    field("groupUuid", self.GroupUUID);
    field("memberUuid", self.MemberUUID);
    field("createdAt", self.CreatedAt);
    field("updatedAt", self.UpdatedAt);
    field("version", self.Version);
    field("state", self.State);
    field("role", self.Role);
    field("keyset", self.Keyset);
  }
};

struct Group {
  std::string UUID;
  std::string Type;
  std::string Name;
  std::string Desc;
  time::Time CreatedAt;
  time::Time UpdatedAt;
  std::string ActiveKeysetUUID;
  uint32_t AttrVersion = 0;
  std::string State;
  std::string Avatar;
  uint64_t Permissions = 0;
  std::vector<GroupMembership> Memberships;
  std::optional<jwk::RSAPublicKey> PubKey;
  std::vector<model::VaultAccess> VaultAccess;
  std::optional<crypto::EncryptedKeysetV1> RecoverableKeyset;
  std::optional<crypto::EncryptedKeysetV1> RecoveryKeyset;

  bool IsBackofficeType() const;
  // Whether a lookup by this name finds the group: its name, without regard to letter case.
  bool AnswersTo(std::string_view query) const;
  bool IsUserDefined() const { return Type == group_type::kUserDefined; }
  bool HasPermission(uint64_t bits) const { return (Permissions & bits) == bits; }
  bool IsProvisionManagers() const {
    return HasPermission(kPermissionProvisionPeople) && !HasPermission(kPermissionOwner) &&
           !HasPermission(kPermissionAdmin);
  }

  static void Describe(auto& self, auto& field) {
    field("uuid", self.UUID);
    field("type", self.Type);
    field("name", self.Name);
    field("desc", self.Desc);
    field("createdAt", self.CreatedAt);
    field("updatedAt", self.UpdatedAt);
    field("activeKeysetUuid", self.ActiveKeysetUUID);
    field("attrVersion", self.AttrVersion);
    field("state", self.State);
    field("avatar", self.Avatar, json::kOmitEmpty);
    field("permissions", self.Permissions);
    field("memberships", self.Memberships, json::kOmitEmpty);
    field("pubKey", self.PubKey, json::kOmitEmpty);
    field("vaultAccess", self.VaultAccess, json::kOmitEmpty);
    field("recoverableKeyset", self.RecoverableKeyset, json::kOmitEmpty);
    field("recoveryKeyset", self.RecoveryKeyset, json::kOmitEmpty);
  }
};

// A group's keyset in the clear. It has no JSON form, as working keys have none.
struct GroupKeyset {
  std::string GroupUUID;
  crypto::KeysetV1 Keyset;
};

}  // namespace qx::model
