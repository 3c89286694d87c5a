#pragma once

#include <string_view>

#include "records/model/service_account_token.h"
#include "security/jwt/jwt.h"
#include "velmo/api/hub.h"

namespace qx::api {

// The service's register of the tokens that each service account has issued.
class ServiceAccountTokenAPI final : public Resource {
 public:
  using Resource::Resource;

  Result<model::FindServiceAccountTokensResponse> GetServiceAccountTokensByAccountUUID(std::string_view uuid) const;
  // The key ID is that of the key that signed the claims.
  Status RegisterToken(std::string_view name, std::string_view kid, const jwt::SAJWT& claims,
                       std::string_view signatureHash) const;
  Status UpdateToken(std::string_view serviceAccountUUID, std::string_view tokenID, std::string_view name) const;
  Status RevokeToken(std::string_view serviceAccountUUID, std::string_view tokenID) const;
};

}  // namespace qx::api
