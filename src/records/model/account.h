/*
 * Holds an account as the service describes it, with its plan, settings, people, groups and
 * vaults. Each struct lists its JSON keys once in Describe, where self may be const or not, so the
 * same list can serve both encoding and decoding. Parts that a reply may lack are optional members
 * or lists, and the effective account type depends on whether the plan is among them.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.h"
#include "base/time/time.h"
#include "records/model/user.h"

namespace qx::model {

using FeatureFlag = std::string;

// An account's plan.
struct Tier {
  // IsTeamTier looks this name up among the known team plans, so it affects the account type and
  // is more than a label.
  std::string Name;
  // The letter as received; GetAccountType gives the one to act on.
  std::string AccountType;
  bool IsPublic = false;
  // This and the numbers below are 16 bits wide, so none can exceed 65,535.
  uint16_t SortOrder = 0;
  uint16_t TrialDays = 0;
  uint16_t BackupDays = 0;
  uint16_t GuestsIncluded = 0;
  uint16_t MembersIncluded = 0;
  uint16_t MinQuantity = 0;
  uint16_t StoragePerAccount = 0;
  uint16_t StoragePerUser = 0;
  std::vector<FeatureFlag> Features;

  bool HasFeature(std::string_view feature) const;
  bool IsTeamTier() const;

  // The service files team plans under the business type; this tells them apart.
  std::string_view GetAccountType() const;

  static void Describe(auto& self, auto& field) {
    field("name", self.Name);
    field("accountType", self.AccountType);
    field("isPublic", self.IsPublic);
    field("sortOrder", self.SortOrder);
    field("trialDays", self.TrialDays);
    field("backupDays", self.BackupDays);
    field("guestsIncluded", self.GuestsIncluded);
    field("membersIncluded", self.MembersIncluded);
    field("minQuantity", self.MinQuantity);
    field("storagePerAccount", self.StoragePerAccount);
    field("storagePerUser", self.StoragePerUser);
    // Marked differently from the optional keys elsewhere: an empty list is to appear as null.
    field("features", self.Features, json::kNullIfEmpty);
  }
};

// Numbers are absent here: the status is kept as the service's own text.
struct BillingInfo {
  std::string Status;

  static void Describe(auto& self, auto& field) { field("status", self.Status); }
};

// Both texts are marked to be left out when empty.
struct InviteSettings {
  std::string InviteSecret;
  std::string InviteEmailDomains;

  static void Describe(auto& self, auto& field) {
    field("inviteSecret", self.InviteSecret, json::kOmitEmpty);
    field("inviteEmailDomains", self.InviteEmailDomains, json::kOmitEmpty);
  }
};

// The two switches are written whatever their value, while the texts beside them are left out when
// empty.
struct ProvisioningSettings {
  bool IsEnabled = false;
  std::string NotificationEmails;
  bool MonitoringEnabled = false;
  std::string MonitoringDomain;
  std::string DeploymentOption;
  std::string IdentityProvider;

  static void Describe(auto& self, auto& field) {
    field("isEnabled", self.IsEnabled);
    field("notificationEmails", self.NotificationEmails, json::kOmitEmpty);
    field("monitoringEnabled", self.MonitoringEnabled);
    field("monitoringDomain", self.MonitoringDomain, json::kOmitEmpty);
    field("deploymentOption", self.DeploymentOption, json::kOmitEmpty);
    field("identityProvider", self.IdentityProvider, json::kOmitEmpty);
  }
};

struct AccountSettings {
  bool BetaIsEnabled = false;
  bool RichIconsAreDisabled = false;
  std::string InviteEmailDomains;
  // Absent settings differ from settings that are present with IsEnabled false, so test for
  // presence first.
  std::optional<ProvisioningSettings> Provisioning;

  static void Describe(auto& self, auto& field) {
    field("betaIsEnabled", self.BetaIsEnabled, json::kOmitEmpty);
    field("richIconsAreDisabled", self.RichIconsAreDisabled, json::kOmitEmpty);
    // The key is in snake case, unlike inviteEmailDomains in InviteSettings. The two must not be
    // unified, since the text has to match the JSON.
    field("invite_email_domains", self.InviteEmailDomains, json::kOmitEmpty);
    field("provisioning", self.Provisioning, json::kOmitEmpty);
  }
};

struct Account {
  std::string UUID;
  std::string Name;
  // Decides the account type only when Tier is absent.
  std::string Type;
  std::string State;
  std::string Avatar;
  std::string Domain;
  uint32_t AttrVersion = 0;
  time::Time CreatedAt;
  std::string BaseAvatarURL;
  std::string BaseAttachmentURL;
  // From here on the members hold parts that may be missing. An empty list does not tell whether
  // the account has no such entries or the reply left them out.
  std::optional<User> Me;
  std::vector<PartialUser> Users;
  std::vector<Group> Groups;
  std::vector<Vault> Vaults;
  // The type is qualified because the member of the same name hides it inside this struct.
  std::optional<model::Tier> Tier;
  std::optional<BillingInfo> Billing;
  std::optional<InviteSettings> Invite;
  std::optional<AccountSettings> Settings;

  std::string String() const;  // as JSON
  // Points into Groups, or is null when no group has the type. Changing Groups can leave the
  // pointer dangling.
  const Group* FindGroupByType(std::string_view type) const;

  // The type that chooses the personal vault's name and the permission words: the plan's, where that was fetched.
  std::string_view AccountType() const;

  // The keys down to baseAttachmentURL are written even when empty; those of the optional parts
  // are not.
  static void Describe(auto& self, auto& field) {
    field("uuid", self.UUID);
    field("name", self.Name);
    field("type", self.Type);
    field("state", self.State);
    field("avatar", self.Avatar);
    field("domain", self.Domain);
    field("attrVersion", self.AttrVersion);
    field("createdAt", self.CreatedAt);
    field("baseAvatarURL", self.BaseAvatarURL);
    field("baseAttachmentURL", self.BaseAttachmentURL);
    field("me", self.Me, json::kOmitEmpty);
    field("users", self.Users, json::kOmitEmpty);
    field("groups", self.Groups, json::kOmitEmpty);
    field("vaults", self.Vaults, json::kOmitEmpty);
    field("tier", self.Tier, json::kOmitEmpty);
    field("billing", self.Billing, json::kOmitEmpty);
    field("invite", self.Invite, json::kOmitEmpty);
    field("settings", self.Settings, json::kOmitEmpty);
  }
};

}  // namespace qx::model
