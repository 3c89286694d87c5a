#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "velmo/api/trust_log.h"

namespace qx::api {

// Sends a change with an entry for its actions or, when the log is null, with an empty entry.
Status SendLoggedChange(const Client& client, TrustLogClient* log, const std::vector<TrustLogAction>& actions,
                        const std::function<endpoint::Endpoint(std::string_view entry)>& route);

// The same for the deletion of a user or service account.
Status SendUserDeletion(const Client& client, TrustLogClient* log, std::string_view uuid);

}  // namespace qx::api
