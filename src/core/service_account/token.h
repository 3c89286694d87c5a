#pragma once

#include <optional>
#include <string>

namespace qx::service_account {

// QX_SERVICE_ACCOUNT_TOKEN, else QX_SERVICE_ACCOUNT, as it stands. An empty variable counts as unset.
std::optional<std::string> GetServiceAccountTokenFromEnv();

bool IsServiceAccountTokenSet();

}  // namespace qx::service_account
