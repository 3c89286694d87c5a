/*
 * Describes the requests that create service accounts, read them and manage their tokens. As with
 * the other endpoints, a Route collects the parts and Asks adds what the reply must show. Creation
 * is checked by ID and account key, a lookup by ID, and token writes by the account that owns the
 * token; the other reads name nothing that could be checked.
 */
#include "velmo/endpoint/service_accounts.h"

#include "records/model/service_account.h"
#include "records/model/service_account_token.h"
#include "velmo/endpoint/route.h"

namespace qx::endpoint {

Endpoint GetServiceAccounts() {
  return Route(kGet, "/api/v1/serviceaccounts").Asks(request::Asked::Nothing(unchecked::kAccountWide));
}

Endpoint CreateServiceAccountPreflight(std::string_view accountType) {
  return Route(kGet, "/api/v1/serviceaccounts/preflight/{}", {accountType})
      .Asks(request::Asked::Nothing(unchecked::kPreflight));
}

// The caller has to have put the ID from the preflight into UserRegistration.UUID, since that is
// the ID the creation is checked for.
Endpoint CreateServiceAccount(const model::CreateServiceAccountRequest& request) {
  // The ID comes from the preflight, whose reply a proxy can give again with the creation's; the new Secret Key's ID is
  // this request's own.
  const std::vector<request::SentMember> sent = {
      {.Name = "accountKeyUuid", .Value = request.UserRegistration.AccountKeyUUID, .IfCarried = true},
  };
  return Route(kPost, "/api/v3/serviceaccounts")
      .JSON(request)
      .Asks(request::Asked::Created(request.UserRegistration.UUID, sent));
}

// Its path says "serviceaccount", as the paths for limits and for listing tokens do, while
// creation and the token writes say "serviceaccounts".
Endpoint FindServiceAccount(std::string_view uuid, const Attributes& attributes) {
  return Route(kGet, "/api/v1/serviceaccount/{}", {uuid}).Attrs(attributes).Asks(request::Asked::Object(uuid));
}

Endpoint GetRateLimits(std::string_view uuid) {
  return Route(kGet, "/api/v1/serviceaccount/{}/ratelimits", {uuid})
      .Asks(request::Asked::Nothing("limits that do not name the service account"));
}

// No ID stands in the path, so the owning account is taken from the request's Subject.
Endpoint RegisterServiceAccountToken(const model::RegisterServiceAccountTokenRequest& request) {
  return Route(kPost, "/api/v2/serviceaccounts/token")
      .JSON(request)
      .Asks(request::Asked::TokensChange(request.Subject));
}

Endpoint GetServiceAccountTokensByAccountUUID(std::string_view uuid) {
  return Route(kGet, "/api/v1/serviceaccount/{}/tokens", {uuid})
      .Asks(request::Asked::Nothing("tokens that do not name the service account"));
}

// Both IDs go into the path in the order account, token; the body holds only the new name. Asks
// gets the account's ID, because the change is tracked by account and not by token.
Endpoint UpdateServiceAccountTokenName(std::string_view serviceAccountUUID, std::string_view tokenID,
                                       std::string_view name) {
  return Route(kPatch, "/api/v1/serviceaccounts/{}/tokens/{}", {serviceAccountUUID, tokenID})
      .JSON(model::ChangeServiceAccountTokenNameRequest{std::string(name)})
      .Asks(request::Asked::TokensChange(serviceAccountUUID));
}

Endpoint RevokeServiceAccountToken(std::string_view serviceAccountUUID, std::string_view tokenID) {
  return Route(kDelete, "/api/v1/serviceaccounts/{}/tokens/{}", {serviceAccountUUID, tokenID})
      .Asks(request::Asked::TokensChange(serviceAccountUUID));
}

}  // namespace qx::endpoint
