#pragma once

#include <cstdint>
#include <string_view>

#include "base/result/result.h"
#include "records/model/service_account.h"
#include "terminal/flag/text.h"
#include "terminal/output/integration.h"
#include "velmo/velmo.h"

namespace qx::command {

// What a server may do in each of its vaults: all that concerns items, but not manage the vault.
inline constexpr uint64_t kConnectServerACL = 0x3F0;

// These fail unless exactly one matches.
Result<model::ServiceAccountPartialUser> FindConnectServer(velmo::API& api, std::string_view query);
Result<output::TokenLookup> FindConnectToken(velmo::API& api, std::string_view query, std::string_view serverQuery);

// The server as a vault's accessor, with its public key.
Result<model::User> ConnectServerAsUser(velmo::API& api, const model::ServiceAccountPartialUser& server);

// The group, with its public key.
Result<model::Group> FindConnectGroup(velmo::API& api, std::string_view query);

Status RequireOneOrAllServers(const flag::NonEmptyString& server, bool allServers);

}  // namespace qx::command
