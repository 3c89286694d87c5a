/*
 * Declares the requests for service accounts and their tokens; each returns an Endpoint and sends
 * nothing. CreateServiceAccountPreflight comes before CreateServiceAccount, which needs the ID
 * from its reply.
 */
#pragma once

#include <string_view>

#include "velmo/endpoint/endpoint.h"

namespace qx::model {
struct CreateServiceAccountRequest;
struct RegisterServiceAccountTokenRequest;
}  // namespace qx::model

// Service accounts and their tokens.
namespace qx::endpoint {

Endpoint GetServiceAccounts();
Endpoint CreateServiceAccountPreflight(std::string_view accountType);
Endpoint CreateServiceAccount(const model::CreateServiceAccountRequest& request);
Endpoint FindServiceAccount(std::string_view uuid, const Attributes& attributes = {});
Endpoint GetRateLimits(std::string_view uuid);

Endpoint RegisterServiceAccountToken(const model::RegisterServiceAccountTokenRequest& request);
Endpoint GetServiceAccountTokensByAccountUUID(std::string_view uuid);
// All three arguments have the same type, so swapping the account and the token still compiles and
// addresses the wrong path.
Endpoint UpdateServiceAccountTokenName(std::string_view serviceAccountUUID, std::string_view tokenID,
                                       std::string_view name);
Endpoint RevokeServiceAccountToken(std::string_view serviceAccountUUID, std::string_view tokenID);

}  // namespace qx::endpoint
