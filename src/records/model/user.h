/*
 * Holds the records of an account's users at several levels of detail, with a public key view, a
 * registration and an email change beside them. Every struct but PersonName lists its JSON keys in
 * a static Describe template, which hands each member to the field visitor in turn. As self is
 * deduced, one such list takes a const record or a mutable one. A new member reaches the visitor
 * only once Describe names it too. User alone answers questions about rights, from its
 * CombinedPermissions mask.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.h"
#include "base/time/time.h"
#include "records/model/device.h"
#include "records/model/group.h"

namespace qx::model {

// For the one word "Robin" both fields hold "Robin", so code that joins them must expect the
// repeat. It has no Describe, as it is a result and not a record.
struct PersonName {
  std::string Given;
  std::string Family;  // the given name again, for a name of one word
};

struct User {
  std::string UUID;
  time::Time CreatedAt;
  time::Time UpdatedAt;
  time::Time LastAuthAt;
  std::string Email;
  std::string FirstName;
  std::string LastName;
  std::string Name;
  uint32_t AttrVersion = 0;
  uint32_t KeysetVersion = 0;
  std::string State;
  std::string Type;
  std::string Avatar;
  std::string Language;
  std::string AccountKeyFormat;
  std::string AccountKeyUUID;
  // The mask that the rights methods below read. Its default of 0 looks the same as a record that
  // grants nothing; PartialUser keeps the two apart.
  uint64_t CombinedPermissions = 0;
  std::optional<jwk::RSAPublicKey> PubKey;
  // The model:: qualifier is needed, as the member has the type's own name and hides it inside the
  // struct.
  std::vector<model::VaultAccess> VaultAccess;
  std::vector<GroupMembership> Memberships;

  // The name, or else the first and last names.
  std::string FullName() const;
  PersonName GivenAndFamilyName() const;
  bool BelongsToGroup(std::string_view groupUUID) const;
  // Whether a lookup by this address or name finds the user, as it finds the account's listed users (PartialUser).
  bool AnswersTo(std::string_view query) const;

  // Every bit asked for must be set: with a mask of 5, asking for 4 succeeds, but asking for 6
  // fails, as 5 & 6 is 4. Asking for 0 is true for any user.
  bool HasPermission(uint64_t bits) const { return (CombinedPermissions & bits) == bits; }
  // Judged from the mask alone. State and Type play no part, so a true answer does not say that
  // the user is active.
  bool IsOwner() const { return HasPermission(kPermissionOwner); }
  bool IsAdmin() const { return HasPermission(kPermissionAdmin); }
  // True only for someone whose rights stop short of owner and admin. An admin who also holds the
  // provisioning bits gets false, so a caller that means "may provision" tests the permission
  // itself.
  bool IsProvisionManager() const { return HasPermission(kPermissionProvisionPeople) && !IsOwner() && !IsAdmin(); }

  // An exact comparison, so letter case counts and an empty Type is no service account.
  bool IsServiceAccount() const { return Type == user_type::kServiceAccount; }
  bool IsActive() const;
  bool CanBeSuspended() const;
  bool CanBeReactivated() const;
  bool CanBeRecovered() const;
  bool CanBeDeleted() const;
  bool ShouldBeDeleted() const;
  bool InTrustLogUserState() const;

  // The strings are the JSON names and may differ from the members', as "accountKeyUuid" does from
  // AccountKeyUUID. Renaming a member leaves the JSON alone; changing a string does not.
  static void Describe(auto& self, auto& field) {
    field("uuid", self.UUID);
    field("createdAt", self.CreatedAt);
    field("updatedAt", self.UpdatedAt);
    field("lastAuthAt", self.LastAuthAt);
    field("email", self.Email);
    field("firstName", self.FirstName);
    field("lastName", self.LastName);
    field("name", self.Name);
    field("attrVersion", self.AttrVersion);
    field("keysetVersion", self.KeysetVersion);
    field("state", self.State);
    field("type", self.Type);
    field("avatar", self.Avatar);
    field("language", self.Language);
    field("accountKeyFormat", self.AccountKeyFormat);
    field("accountKeyUuid", self.AccountKeyUUID);
    field("combinedPermissions", self.CombinedPermissions);
    field("pubKey", self.PubKey, json::kOmitEmpty);
    field("vaultAccess", self.VaultAccess, json::kOmitEmpty);
    field("memberships", self.Memberships, json::kOmitEmpty);
  }
};

// A user as lists show them.
struct PartialUser {
  std::string UUID;
  std::string FirstName;
  std::string LastName;
  std::string Name;
  std::string Email;
  std::string Avatar;
  std::string State;
  std::string Type;
  // Empty when the list entry gave no mask, which differs from a mask of 0. Check for a value
  // before testing bits.
  std::optional<uint64_t> CombinedPermissions;

  // From the first and last names only.
  std::string FullName() const;
  PersonName GivenAndFamilyNamePartial() const;
  // A query with "@" is an address, which compares without letter case; any other is the full name, compared under
  // case folding.
  bool AnswersTo(std::string_view query) const;

  static void Describe(auto& self, auto& field) {
    field("uuid", self.UUID);
    // Here the first and last names take json::kOmitEmpty, while User passes them plainly, so the
    // two field lists are not interchangeable.
    field("firstName", self.FirstName, json::kOmitEmpty);
    field("lastName", self.LastName, json::kOmitEmpty);
    field("name", self.Name);
    field("email", self.Email);
    field("avatar", self.Avatar);
    field("state", self.State);
    field("type", self.Type);
    field("combinedPermissions", self.CombinedPermissions, json::kOmitEmpty);
  }
};

// A user with all that the people routes give.
struct Person {
  std::string UUID;
  time::Time CreatedAt;
  time::Time UpdatedAt;
  time::Time LastAuthAt;
  uint32_t AttrVersion = 0;
  uint32_t KeysetVersion = 0;
  std::string State;
  std::string Type;
  // Eight bits wide, as in UserRegistration, so values run from 0 to 255.
  uint8_t NewsletterPrefs = 0;
  uint64_t Preferences = 0;
  std::string FirstName;
  std::string LastName;
  std::string Name;
  std::string Email;
  std::string Avatar;
  std::string Language;
  std::string ExternalGUID;
  std::optional<jwk::RSAPublicKey> PubKey;
  std::vector<GroupMembership> Memberships;
  std::vector<model::VaultAccess> VaultAccess;
  // Held in their encrypted type; nothing in this record opens them.
  std::vector<crypto::EncryptedKeysetV1> Keysets;
  std::vector<Device> Devices;
  std::vector<AuditEvent> Activities;
  // A plain number, as in User, but Person has no rights methods: a reader applies the test
  // (CombinedPermissions & bits) == bits itself.
  uint64_t CombinedPermissions = 0;
  bool HasMFAEnabled = false;

  static void Describe(auto& self, auto& field) {
    field("uuid", self.UUID);
    field("createdAt", self.CreatedAt);
    field("updatedAt", self.UpdatedAt);
    field("lastAuthAt", self.LastAuthAt);
    field("attrVersion", self.AttrVersion);
    field("keysetVersion", self.KeysetVersion);
    field("state", self.State);
    field("type", self.Type);
    field("newsletterPrefs", self.NewsletterPrefs, json::kOmitEmpty);
    field("preferences", self.Preferences, json::kOmitEmpty);
    field("firstName", self.FirstName);
    field("lastName", self.LastName);
    field("name", self.Name);
    field("email", self.Email);
    field("avatar", self.Avatar, json::kOmitEmpty);
    field("language", self.Language);
    field("externalGUID", self.ExternalGUID, json::kOmitEmpty);
    field("pubKey", self.PubKey, json::kOmitEmpty);
    field("memberships", self.Memberships, json::kOmitEmpty);
    field("vaultAccess", self.VaultAccess, json::kOmitEmpty);
    field("keysets", self.Keysets, json::kOmitEmpty);
    field("devices", self.Devices, json::kOmitEmpty);
    field("activities", self.Activities, json::kOmitEmpty);
    field("combinedPermissions", self.CombinedPermissions);
    field("hasMFAEnabled", self.HasMFAEnabled);
  }
};

struct PersonPublicKey {
  std::string UUID;
  // Optional, so a person may be listed with no key; look before use.
  std::optional<jwk::RSAPublicKey> PubKey;
  std::optional<jwk::ECDSAPubKey> SPubKey;

  static void Describe(auto& self, auto& field) {
    field("uuid", self.UUID);
    // Passed without json::kOmitEmpty, unlike the same key in User and Person.
    field("pubKey", self.PubKey);
    field("spubKey", self.SPubKey, json::kOmitEmpty);
  }
};

// Unlike those of every other record, these keys begin with capitals.
struct UserRegistration {
  std::string Email;
  std::string FirstName;
  std::string LastName;
  std::string Name;
  std::string AccountKeyFormat;
  std::string AccountKeyUUID;
  std::string Avatar;
  std::string Language;
  uint8_t NewsletterPrefs = 0;
  std::string ExternalGUID;

  // Carries neither a UUID nor a state, unlike the other user records.
  static void Describe(auto& self, auto& field) {
    field("Email", self.Email);
    field("FirstName", self.FirstName);
    field("LastName", self.LastName);
    field("Name", self.Name);
    field("AccountKeyFormat", self.AccountKeyFormat);
    field("AccountKeyUUID", self.AccountKeyUUID);
    field("Avatar", self.Avatar);
    field("Language", self.Language);
    field("NewsletterPrefs", self.NewsletterPrefs);
    field("ExternalGUID", self.ExternalGUID);
  }
};

// Holds both addresses, Email and PrevEmail, so a change can be shown without looking up the user.
struct EmailChange {
  std::string UUID;
  int64_t AccountID = 0;
  int64_t UserID = 0;
  std::string State;
  std::string Type;
  std::string Email;
  std::string PrevEmail;

  static void Describe(auto& self, auto& field) {
    field("uuid", self.UUID);
    // These keys are in snake case, unlike the camel case of User and Person, and the two IDs are
    // signed 64-bit numbers, not UUID strings.
    field("account_id", self.AccountID);
    field("user_id", self.UserID);
    field("state", self.State);
    field("type", self.Type);
    field("email", self.Email);
    field("prev_email", self.PrevEmail);
  }
};

}  // namespace qx::model
