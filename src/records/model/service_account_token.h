#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.h"
#include "base/result/result.h"
#include "base/time/time.h"
#include "security/jwt/jwt.h"

namespace qx::model {

using VaultClaim = jwt::VaultClaim;

// A token's claims as they are registered.
struct TokenInfo {
  std::string ID;
  std::string Issuer;
  std::string Audience;
  std::optional<time::Time> Expiry;
  std::vector<std::string> Features;
  std::vector<VaultClaim> Vaults;
  std::string SignatureHash;

  static void Describe(auto& self, auto& field) {
    field("jti", self.ID);
    field("issuer", self.Issuer);
    field("audience", self.Audience);
    field("expiry", self.Expiry, json::kOmitEmpty);
    field("features", self.Features, json::kOmitEmpty);
    field("vaults", self.Vaults, json::kOmitEmpty);
    field("signatureHash", self.SignatureHash, json::kOmitEmpty);
  }
};

struct ServiceAccountToken {
  std::string Name;
  std::string State;
  std::string SignedBy;
  model::TokenInfo TokenInfo;
  std::optional<time::Time> ExpiresAt;
  time::Time CreatedAt;
  std::optional<std::string> FirstSeenSignatureHash;

  // The registered hash, or else the one that the service saw first.
  std::string ExpectedSignatureHash() const;

  static void Describe(auto& self, auto& field) {
    field("name", self.Name);
    field("state", self.State);
    field("signedBy", self.SignedBy);
    field("tokenInfo", self.TokenInfo);
    field("expiresAt", self.ExpiresAt, json::kOmitEmpty);
    field("createdAt", self.CreatedAt);
    field("first_seen_signature_hash", self.FirstSeenSignatureHash);
  }
};

struct RegisterServiceAccountTokenRequest {
  std::string Name;
  std::string Subject;
  std::string AccountUUID;
  std::optional<model::TokenInfo> TokenInfo;
  std::string KID;

  static Result<RegisterServiceAccountTokenRequest> FromSAJWT(std::string_view name, std::string_view kid,
                                                              const jwt::SAJWT& token, std::string_view signatureHash);

  static void Describe(auto& self, auto& field) {
    field("name", self.Name);
    field("subject", self.Subject);
    field("account_uuid", self.AccountUUID);
    field("token_info", self.TokenInfo);
    field("kid", self.KID);
  }
};

struct ChangeServiceAccountTokenNameRequest {
  std::string Name;

  static void Describe(auto& self, auto& field) { field("name", self.Name); }
};

struct FindServiceAccountTokensResponse {
  uint32_t TokensVersion = 0;
  std::vector<ServiceAccountToken> Tokens;

  static void Describe(auto& self, auto& field) {
    field("tokensVersion", self.TokensVersion, json::kRequired);
    field("tokens", self.Tokens, json::kRequired);
  }
};

}  // namespace qx::model
