/*
 * Lists, registers, renames and revokes the tokens of service accounts, each call building one
 * request with an endpoint function and handing back what the client's Send returns. Nothing is
 * cached or changed here, so the calls need no order among themselves.
 */
#include "velmo/api/service_account_tokens.h"

#include "velmo/api/client.h"
#include "velmo/endpoint/service_accounts.h"

namespace qx::api {

ServiceAccountTokenAPI& Hub::ServiceAccountTokens() { return resource<ServiceAccountTokenAPI>(); }

Result<model::FindServiceAccountTokensResponse> ServiceAccountTokenAPI::GetServiceAccountTokensByAccountUUID(
    std::string_view uuid) const {
  return client_.Send<model::FindServiceAccountTokensResponse>(endpoint::GetServiceAccountTokensByAccountUUID(uuid));
}

Status ServiceAccountTokenAPI::RegisterToken(std::string_view name, std::string_view kid, const jwt::SAJWT& claims,
                                             std::string_view signatureHash) const {
  // The request is built from the token's claims and the signature hash that the caller passes,
  // not from a signed token. If it can't be built, QX_TRY returns that error and nothing is sent.
  const auto request = QX_TRY(model::RegisterServiceAccountTokenRequest::FromSAJWT(name, kid, claims, signatureHash));
  return client_.Send(endpoint::RegisterServiceAccountToken(request));
}

Status ServiceAccountTokenAPI::UpdateToken(std::string_view serviceAccountUUID, std::string_view tokenID,
                                           std::string_view name) const {
  return client_.Send(endpoint::UpdateServiceAccountTokenName(serviceAccountUUID, tokenID, name));
}

Status ServiceAccountTokenAPI::RevokeToken(std::string_view serviceAccountUUID, std::string_view tokenID) const {
  return client_.Send(endpoint::RevokeServiceAccountToken(serviceAccountUUID, tokenID));
}

}  // namespace qx::api
