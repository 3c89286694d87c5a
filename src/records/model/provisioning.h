/*
 * Gathers the JSON records for setting up users through provisioning: the account's details, the
 * request that creates a user, the keys handed over and the requests that accept and complete the
 * provision. The structs hold data only and have no methods beyond Describe, so checks on their
 * content belong to the code that fills or reads them. Key material appears here in encrypted
 * form, as JWE values and encrypted keysets.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json/record.h"
#include "records/model/signin.h"
#include "records/model/user.h"

namespace qx::model {

struct ProvisioningAccountDetails {
  std::string AccountType;
  // Its key is kept in the JSON even without a value, whereas the groups below are left out when
  // absent. Check each before use.
  std::optional<User> PM;  // the provision manager
  std::optional<Group> PMGroup;
  std::optional<Group> TeamMembersGroup;
  std::optional<Group> RecoveryGroup;
  std::vector<Group> Groups;  // those that the provision manager manages
  std::vector<GroupMembership> Memberships;

  static void Describe(auto& self, auto& field) {
    field("accountType", self.AccountType);
    field("pm", self.PM);
    field("pmGroup", self.PMGroup, json::kOmitEmpty);
    field("teamMembersGroup", self.TeamMembersGroup, json::kOmitEmpty);
    field("recoveryGroup", self.RecoveryGroup, json::kOmitEmpty);
    field("groups", self.Groups, json::kOmitEmpty);
    field("memberships", self.Memberships, json::kOmitEmpty);
  }
};

// The vault entries and group memberships that come with the new user. Either list may be empty,
// and its key is then left out.
struct CreateProvisionedUserAccess {
  std::vector<VaultAccess> Vaults;
  std::vector<GroupMembership> Groups;

  static void Describe(auto& self, auto& field) {
    field("vaults", self.Vaults, json::kOmitEmpty);
    field("groups", self.Groups, json::kOmitEmpty);
  }
};

// Everything needed to create the user travels in one request: registration, keyset, sign-in data,
// a vault and the access to give.
struct ProvisionedUserRequest {
  UserRegistration User;
  crypto::EncryptedKeysetV1 Keyset;
  AuthRegistration UserAuth;
  // Qualified because the member Vault hides the type of that name inside the struct.
  model::Vault Vault;
  CreateProvisionedUserAccess Access;

  static void Describe(auto& self, auto& field) {
    field("user", self.User);
    field("keyset", self.Keyset);
    field("userAuth", self.UserAuth);
    field("vault", self.Vault);
    field("access", self.Access);
  }
};

// A vault key in encrypted form. EncryptedBy goes along with it, since the ciphertext is of use
// only to someone who knows which key opens it.
struct TransferableVaultKey {
  std::string VaultUUID;
  uint32_t VaultKeySN = 0;
  std::string EncryptedBy;
  // May be absent, in which case the entry names a vault but brings no key for it.
  std::optional<crypto::JweB> EncVaultKey;

  static void Describe(auto& self, auto& field) {
    field("vaultUuid", self.VaultUUID);
    field("vaultKeySN", self.VaultKeySN);
    field("encryptedBy", self.EncryptedBy);
    field("encVaultKey", self.EncVaultKey);
  }
};

// Pairs a group with its keyset, which may be missing; test it before trying to open it.
struct TransferableGroupKeyset {
  std::string GroupUUID;
  std::optional<crypto::EncryptedKeysetV1> Keyset;

  static void Describe(auto& self, auto& field) {
    field("groupUuid", self.GroupUUID);
    field("keyset", self.Keyset);
  }
};

// TransferCompletionKeys has the same two lists but no keyset, so the two types can't stand in for
// each other.
struct TransferableKeys {
  std::optional<crypto::EncryptedKeysetV1> Keyset;
  std::vector<TransferableVaultKey> VaultKeys;
  std::vector<TransferableGroupKeyset> GroupKeysets;

  static void Describe(auto& self, auto& field) {
    field("keyset", self.Keyset);
    // Empty lists are sent as null and keep their keys, unlike the lists in
    // CreateProvisionedUserAccess.
    field("vaultKeys", self.VaultKeys, json::kNullIfEmpty);
    field("groupKeysets", self.GroupKeysets, json::kNullIfEmpty);
  }
};

struct TransferCompletionKeys {
  std::vector<TransferableVaultKey> VaultKeys;
  std::vector<TransferableGroupKeyset> GroupKeysets;

  static void Describe(auto& self, auto& field) {
    field("vaultKeys", self.VaultKeys, json::kNullIfEmpty);
    field("groupKeysets", self.GroupKeysets, json::kNullIfEmpty);
  }
};

// Returns the keys in the form without a user keyset, and adds the user's personal vault.
struct ProvisionedUserCompletionRequest {
  TransferCompletionKeys ProvisionedKeys;
  Vault PersonalVault;

  static void Describe(auto& self, auto& field) {
    field("provisionedKeys", self.ProvisionedKeys);
    field("personalVault", self.PersonalVault);
  }
};

// Identified by UUID and Token together. Device and Keyset are optional in the type, but their
// keys stay in the JSON when they are empty.
struct AcceptProvisionRequest {
  std::string UUID;
  std::string Token;
  std::string AccountKeyFormat;
  std::string AccountKeyUUID;
  std::string Language;
  std::optional<model::Device> Device;
  std::optional<crypto::EncryptedKeysetV1> Keyset;
  AuthRegistration UserAuth;

  static void Describe(auto& self, auto& field) {
    field("uuid", self.UUID);
    field("token", self.Token);
    field("accountKeyFormat", self.AccountKeyFormat);
    field("accountKeyUuid", self.AccountKeyUUID);
    field("language", self.Language);
    field("device", self.Device);
    field("keyset", self.Keyset);
    field("userAuth", self.UserAuth);
  }
};

struct ProvisioningWorkspaceSettings {
  // A map, so each external ID on the left appears once and the entries come out sorted by it,
  // whatever the order of insertion.
  std::map<std::string, std::string> ExternalGroupIDMappings;

  static void Describe(auto& self, auto& field) {
    field("externalGroupIdMappings", self.ExternalGroupIDMappings, json::kNullIfEmpty);
  }
};

// The older form has bare IDs with nothing to map them to. It uses another key, so neither form
// can be read as the other.
struct ProvisioningWorkspaceSettingsDEPRECATED {
  std::vector<std::string> ExternalGroupIDs;

  static void Describe(auto& self, auto& field) {
    field("externalGroupIds", self.ExternalGroupIDs, json::kNullIfEmpty);
  }
};

}  // namespace qx::model
