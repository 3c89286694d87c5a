#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.h"
#include "records/model/service_account_token.h"
#include "terminal/output/human.h"

namespace qx::model {
struct RateLimit;
struct ServiceAccountPartialUser;
}  // namespace qx::model

namespace qx::output {

struct RateLimit {
  std::string Type;
  std::string Action;
  uint32_t Limit = 0;
  uint32_t Used = 0;
  uint32_t Remaining = 0;
  uint32_t Reset = 0;  // seconds from now

  Human HumanReadable(TimeFormatter) const;
  static void Describe(auto& self, auto& field) {
    field("type", self.Type);
    field("action", self.Action);
    field("limit", self.Limit);
    field("used", self.Used);
    field("remaining", self.Remaining);
    field("reset", self.Reset);
  }
};

struct PartialConnectServer {
  std::string ID;
  std::string Name;
  std::string State;
  time::Time CreatedAt;
  std::string CreatorID;
  uint32_t TokensVersion = 0;

  Human HumanReadable(TimeFormatter) const;
  static void Describe(auto& self, auto& field) {
    field("id", self.ID);
    field("name", self.Name);
    field("state", self.State);
    field("created_at", self.CreatedAt);
    field("creator_id", self.CreatorID);
    field("tokens_version", self.TokensVersion);
  }
};

struct ConnectServer : PartialConnectServer {
  Human HumanReadable(TimeFormatter formatTime) const;
};

struct ConnectVault {
  std::string ID;
  std::vector<std::string> ACL;

  static void Describe(auto& self, auto& field) {
    field("id", self.ID);
    field("acl", self.ACL, json::kNullIfEmpty);
  }
};

struct PartialConnectToken {
  std::string ID;
  std::string Name;
  std::string State;
  std::string Issuer;
  std::string Audience;
  std::vector<std::string> Features;
  std::vector<ConnectVault> Vaults;
  time::Time CreatedAt;
  std::optional<time::Time> ExpiresAt;
  std::string IntegrationID;

  Human HumanReadable(TimeFormatter formatTime) const;
  static void Describe(auto& self, auto& field) {
    field("id", self.ID);
    field("name", self.Name);
    field("state", self.State);
    field("issuer", self.Issuer);
    field("audience", self.Audience);
    field("features", self.Features, json::kNullIfEmpty);
    field("vaults", self.Vaults);
    field("created_at", self.CreatedAt);
    field("expires_at", self.ExpiresAt, json::kOmitEmpty);
    field("integration_id", self.IntegrationID);
  }
};

// A token, and the Zivizer server that it belongs to.
struct TokenLookup : model::ServiceAccountToken {
  std::string IntegrationUUID;

  static void Describe(auto& self, auto& field) {
    model::ServiceAccountToken::Describe(self, field);
    field("integrationUuid", self.IntegrationUUID, json::kOmitEmpty);
  }
};

RateLimit RateLimitFromModel(const model::RateLimit& limit);
PartialConnectServer PartialConnectServerFromServiceAccount(const model::ServiceAccountPartialUser& server);
ConnectServer ConnectServerFromServiceAccount(const model::ServiceAccountPartialUser& server);
PartialConnectToken PartialConnectTokenFromLookup(std::string_view accountType, const TokenLookup& token);

}  // namespace qx::output
