#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/time/time.h"
#include "records/credentials/credentials.h"
#include "records/local/vault.h"
#include "records/model/attributes.h"
#include "records/model/group.h"
#include "records/model/service_account.h"
#include "security/crypto/keyset.h"
#include "security/jwt/jwt.h"
#include "velmo/api/hub.h"

namespace qx::api {

struct VaultACLPair {
  local::DecryptedVault Vault;
  uint64_t ACL = 0;
};

struct CreateServiceAccountOptionalParams {
  std::vector<model::GroupKeyset> GroupKeysets;
  std::vector<VaultACLPair> VaultACLPairs;
  // For user-managed accounts only.
  time::Duration ExpiresIn{};  // no expiry unless positive
  bool CanCreateVaults = false;
  bool ServiceAccountsForAllFeatureFlagEnabled = false;
};

struct CreatedServiceAccount {
  credentials::SigninSRPComputedXCredentials Credentials;
  crypto::KeysetV1 Keyset;  // always with a signing key
  std::string Token;        // the signed token, if claims were given
};

class ServiceAccountAPI final : public Resource {
 public:
  using Resource::Resource;

  // The type is one of model::service_account_type. The result holds the only copy of the account's secrets.
  Result<CreatedServiceAccount> Create(std::string_view name, std::string_view type,
                                       const CreateServiceAccountOptionalParams& params = {}) const;
  // Also signs the claims, with the new account as their subject, and registers them under its name.
  Result<CreatedServiceAccount> CreateWithToken(std::string_view name, std::string_view type,
                                                std::optional<jwt::SAJWT> claims,
                                                const CreateServiceAccountOptionalParams& params = {}) const;

  Result<std::vector<model::ServiceAccountPartialUser>> GetAll() const;
  // Fails for a user of any other type.
  Result<model::ServiceAccountUser> GetByUUID(std::string_view uuid,
                                              const std::vector<model::SAUserAttribute>& attributes = {}) const;
  // Nothing for an ID that the service knows no user by, or whose user is no service account.
  Result<std::optional<model::ServiceAccountUser>> Find(std::string_view uuid) const;
  Result<std::vector<model::RateLimit>> GetRateLimits(std::string_view uuid) const;
  Status Delete(std::string_view uuid) const;
  Status RegisterToken(std::string_view name, std::string_view kid, const jwt::SAJWT& claims,
                       std::string_view signatureHash) const;

 private:
  Result<model::CreateServiceAccountPreflightResponse> preflight(std::string_view type, bool needsAccessors) const;
  Result<model::User> send(model::CreateServiceAccountRequest& request, const crypto::KeysetV1& keyset) const;
};

}  // namespace qx::api
