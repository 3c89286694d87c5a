/*
 * Describes service accounts as JSON records, from listing and creating them to reading their rate
 * limits. A service account is a user with extra members, so its types derive from the user ones
 * and their Describe functions call the base's first. Creation takes two steps: the preflight
 * response supplies an identity, a token and accessors, and the create request then brings the
 * registration, keys and access. The accessors can be passed to EncryptObjectData, whose result
 * has the type of the request's ObjectData.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json/record.h"
#include "base/time/time.h"
#include "records/model/object_data.h"
#include "records/model/service_account_token.h"
#include "records/model/signin.h"
#include "records/model/user.h"

namespace qx::model {

// ToPartialServiceAccountUser fills this by position, so the order of the members matters to it.
struct ServiceAccountPartialUser : PartialUser {
  time::Time CreatedAt;
  std::string CreatorUUID;
  std::string ServiceAccountType;
  uint32_t TokensVersion = 0;

  static void Describe(auto& self, auto& field) {
    PartialUser::Describe(self, field);
    field("createdAt", self.CreatedAt);
    field("creatorUuid", self.CreatorUUID);
    field("serviceAccountType", self.ServiceAccountType);
    field("tokensVersion", self.TokensVersion);
  }
};

// The total is a field of its own; don't derive it from the size of Displayable, which needn't
// list every vault.
struct ServiceAccountVaultAccess {
  uint32_t TotalVaults = 0;
  std::vector<VaultAccess> Displayable;

  static void Describe(auto& self, auto& field) {
    field("totalVaults", self.TotalVaults);
    field("displayable", self.Displayable);
  }
};

struct ServiceAccountBillables {
  uint32_t Credits = 0;

  static void Describe(auto& self, auto& field) { field("credits", self.Credits); }
};

// Adds to User what only service accounts have. Permissions is separate from the inherited
// CombinedPermissions, and the conversions pass on just the latter.
struct ServiceAccountUser : User {
  std::string CreatorUUID;
  std::string ServiceAccountType;
  uint32_t TokensVersion = 0;
  std::vector<ServiceAccountToken> Tokens;
  // Qualified because the member has the name of its type.
  std::optional<model::ServiceAccountVaultAccess> ServiceAccountVaultAccess;
  std::vector<AuditEvent> Activities;
  std::optional<ServiceAccountBillables> Billables;
  std::optional<time::Time> ExpiresAt;
  uint64_t Permissions = 0;

  ServiceAccountPartialUser ToPartialServiceAccountUser() const;
  Person ToPerson() const;

  static void Describe(auto& self, auto& field) {
    // Passes the base's fields through except createdAt, which is added once below with this
    // type's own fields. Without the filter the key would be described twice. The lambda needs a
    // name, since Describe takes field by a non-const reference that can't bind to a temporary.
    auto inherited = [&](std::string_view key, auto& member, unsigned options = 0) {
      if (key != "createdAt") field(key, member, options);
    };
    User::Describe(self, inherited);
    field("createdAt", self.CreatedAt);
    field("creatorUuid", self.CreatorUUID);
    field("serviceAccountType", self.ServiceAccountType);
    field("tokensVersion", self.TokensVersion);
    field("tokens", self.Tokens, json::kOmitEmpty);
    field("serviceAccountVaultAccess", self.ServiceAccountVaultAccess, json::kOmitEmpty);
    field("activities", self.Activities, json::kOmitEmpty);
    field("billables", self.Billables, json::kOmitEmpty);
    field("expiresAt", self.ExpiresAt, json::kOmitEmpty);
    field("permissions", self.Permissions, json::kOmitEmpty);
  }
};

struct GetServiceAccountsResponse {
  std::vector<ServiceAccountPartialUser> ServiceAccounts;

  // Marked as required, so a response that lacks the key isn't the same as one with an empty list.
  static void Describe(auto& self, auto& field) { field("serviceAccounts", self.ServiceAccounts, json::kRequired); }
};

struct CreateServiceAccountPreflightResponse {
  std::string Email;
  std::string UUID;
  std::string Token;
  std::string ThrottleKey;
  std::vector<ObjectDataAccess> Accessors;

  static void Describe(auto& self, auto& field) {
    field("email", self.Email);
    field("uuid", self.UUID);
    field("token", self.Token);
    field("throttleKey", self.ThrottleKey, json::kOmitEmpty);
    field("accessors", self.Accessors, json::kOmitEmpty);
  }
};

// Unlike a plain user's registration, this one carries the UUID, which the preflight response
// already supplies.
struct ServiceAccountUserRegistration : UserRegistration {
  std::string UUID;

  static void Describe(auto& self, auto& field) {
    UserRegistration::Describe(self, field);
    field("uuid", self.UUID);
  }
};

struct CreateServiceAccountAccess {
  std::vector<VaultAccess> Vaults;
  std::vector<GroupMembership> Groups;

  static void Describe(auto& self, auto& field) {
    field("vaults", self.Vaults, json::kOmitEmpty);
    field("groups", self.Groups, json::kOmitEmpty);
  }
};

// The public half of a ThrottleSecret.
struct ThrottleKeyData {
  std::string PublicKey;
  std::string TokenUUID;

  static void Describe(auto& self, auto& field) {
    field("publicKey", self.PublicKey);
    field("tokenUuid", self.TokenUUID);
  }
};

struct CreateServiceAccountRequest {
  ServiceAccountUserRegistration UserRegistration;
  std::string PreflightToken;
  crypto::EncryptedKeysetV1 Keyset;
  AuthRegistration UserAuth;
  CreateServiceAccountAccess Access;
  std::string ServiceAccountType;
  // Optional, so an account can be requested without registering a token in the same step.
  std::optional<RegisterServiceAccountTokenRequest> RegisterSAToken;
  std::optional<model::ThrottleKeyData> ThrottleKeyData;
  // A duration, unlike the ExpiresAt of ServiceAccountUser, which is a point in time. One hour is
  // 3600000000000. Zero is left out of the JSON, so it reads the same as no expiry given.
  int64_t ExpiresIn = 0;  // nanoseconds
  uint64_t Permissions = 0;
  std::vector<model::ObjectData> ObjectData;
  // An optional string, so that having no entry differs from having an empty one.
  std::optional<std::string> TrustLogEntry;
  std::optional<std::string> TrustLogBookmark;

  static void Describe(auto& self, auto& field) {
    field("userRegistration", self.UserRegistration);
    field("preflightToken", self.PreflightToken);
    field("keyset", self.Keyset);
    field("userAuth", self.UserAuth);
    field("access", self.Access);
    field("serviceAccountType", self.ServiceAccountType);
    field("registerSAToken", self.RegisterSAToken, json::kOmitEmpty);
    field("throttleKeyData", self.ThrottleKeyData, json::kOmitEmpty);
    field("expiresIn", self.ExpiresIn, json::kOmitEmpty);
    field("permissions", self.Permissions, json::kOmitEmpty);
    field("objectData", self.ObjectData, json::kOmitEmpty);
    field("trustLogEntry", self.TrustLogEntry, json::kOmitEmpty);
    field("trustLogBookmark", self.TrustLogBookmark, json::kOmitEmpty);
  }
};

// Use Remaining as sent instead of subtracting: the counts are unsigned, and a limit of 100 with
// 101 used would wrap to 4294967295.
struct RateLimit {
  std::string Type;
  std::string Action;
  uint32_t Limit = 0;
  uint32_t Used = 0;
  uint32_t Remaining = 0;
  uint32_t Reset = 0;  // in seconds

  static void Describe(auto& self, auto& field) {
    field("type", self.Type);
    field("action", self.Action);
    field("limit", self.Limit);
    field("used", self.Used);
    field("remaining", self.Remaining);
    field("reset", self.Reset);
  }
};

// Type and Action tell the limits apart, so look for the wanted pair and don't rely on a position
// in the list.
struct GetRateLimitsResponse {
  std::vector<RateLimit> RateLimits;

  static void Describe(auto& self, auto& field) { field("rateLimits", self.RateLimits); }
};

}  // namespace qx::model
