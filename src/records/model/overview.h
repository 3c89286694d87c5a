/*
 * Describes, as JSON records, which version each part of an account is at, so that a cached object
 * can be judged by comparing numbers. AccountOverview is the root and holds the others;
 * VersionsForVault picks one vault's entry out of its list.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.h"
#include "base/time/time.h"

namespace qx::model {

// Three separate counters, so a change to one part needn't make the others stale. OpenedCopy keeps
// the same three for a vault, with ContentVersion under the name Version.
struct UserVaultVersions {
  std::string UUID;
  std::string VaultType;
  uint32_t AttrVersion = 0;
  uint32_t ContentVersion = 0;
  uint32_t AccessVersion = 0;

  static void Describe(auto& self, auto& field) {
    field("uuid", self.UUID);
    field("vaultType", self.VaultType);
    field("attrVersion", self.AttrVersion);
    field("contentVersion", self.ContentVersion);
    field("accessVersion", self.AccessVersion);
  }
};

struct ServiceAccountOverview {
  uint32_t TokensVersion = 0;

  static void Describe(auto& self, auto& field) { field("tokensVersion", self.TokensVersion); }
};

struct UserOverview {
  uint64_t Permissions = 0;

  static void Describe(auto& self, auto& field) { field("permissions", self.Permissions); }
};

struct BillingOverview {
  std::string Status;
  std::optional<time::Time> AccountWillFreezeAt;
  // Signed, while StorageUsed is unsigned. Comparing them directly converts this one, so a
  // capacity of -1 would count as 18446744073709551615 and look larger than any use. Zero is left
  // out of the JSON for both.
  int64_t StorageCapacity = 0;
  uint64_t StorageUsed = 0;

  static void Describe(auto& self, auto& field) {
    field("status", self.Status);
    field("accountWillFreezeAt", self.AccountWillFreezeAt, json::kOmitEmpty);
    field("storageCapacity", self.StorageCapacity, json::kOmitEmpty);
    field("storageUsed", self.StorageUsed, json::kOmitEmpty);
  }
};

// The current versions of the account's objects, by which cached ones are judged.
struct AccountOverview {
  std::string Notifier;  // a WebSocket address
  uint32_t AccountVersion = 0;
  uint32_t BillingVersion = 0;
  uint32_t TemplateVersion = 0;
  uint32_t UserVersion = 0;
  uint32_t KeysetVersion = 0;
  // Absent when the overview has no such part, and then its key is left out too.
  std::optional<ServiceAccountOverview> ServiceAccount;
  std::vector<UserVaultVersions> Vaults;
  // The type needs its namespace here, because the member has the same name and hides it inside
  // the struct. The same goes for BillingOverview.
  model::UserOverview UserOverview;
  std::optional<model::BillingOverview> BillingOverview;
  bool HasPackages = false;
  int64_t PackagesUnreadCount = 0;
  bool SupportsItemUsage = false;

  // Returns a copy, which stays valid when Vaults changes. Check for nothing before reading it, as
  // the vault may not be listed.
  std::optional<UserVaultVersions> VersionsForVault(std::string_view vaultUUID) const;

  static void Describe(auto& self, auto& field) {
    field("notifier", self.Notifier);
    field("accountVersion", self.AccountVersion);
    field("billingVersion", self.BillingVersion);
    field("templateVersion", self.TemplateVersion);
    field("userVersion", self.UserVersion);
    field("keysetVersion", self.KeysetVersion);
    field("serviceAccount", self.ServiceAccount, json::kOmitEmpty);
    field("vaults", self.Vaults, json::kOmitEmpty);
    field("userOverview", self.UserOverview);
    field("billingOverview", self.BillingOverview);
    field("hasPackages", self.HasPackages);
    field("packagesUnreadCount", self.PackagesUnreadCount);
    field("supportsItemUsage", self.SupportsItemUsage);
  }
};

}  // namespace qx::model
