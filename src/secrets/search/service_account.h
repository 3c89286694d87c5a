#pragma once

#include <string_view>
#include <vector>

#include "base/result/result.h"
#include "records/model/attributes.h"
#include "records/model/service_account.h"
#include "terminal/output/integration.h"
#include "velmo/velmo.h"

namespace qx::search {

// By e-mail address, by ID, or by name in any letter case. The type, a model::service_account_type, narrows only the
// search by name. A deleted service account is not found. The record fetched has to carry still the name or address
// by which it was found.
Result<model::ServiceAccountUser> ServiceAccountFromQuery(velmo::API& api, std::string_view query,
                                                          std::string_view type,
                                                          const std::vector<model::SAUserAttribute>& attributes = {});

// The Zivizer servers, and their tokens, with that ID or exactly that name. An empty query matches all, and finding
// none is no error. Each server is its own record, read by its ID (by ID, in place of the listing of servers), so that
// what a command finds or shows of a server is held and known as a read by name holds it; one found by name carries
// the name still. A server's tokens' listing is held to the tokens' version of the server's record.
Result<std::vector<model::ServiceAccountPartialUser>> ConnectFromQuery(velmo::API& api, std::string_view query);
Result<std::vector<output::TokenLookup>> TokensFromQuery(velmo::API& api, std::string_view tokenQuery,
                                                         std::string_view serverQuery);

}  // namespace qx::search
