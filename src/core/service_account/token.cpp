/*
 * Reads a service account token from the environment, trying two variables in a fixed order; the
 * presence test repeats that lookup, so both agree.
 */
#include "core/service_account/token.h"

#include "base/os/env.h"

namespace qx::service_account {

std::optional<std::string> GetServiceAccountTokenFromEnv() {
  for (const char* name : {"QX_SERVICE_ACCOUNT_TOKEN", "QX_SERVICE_ACCOUNT"}) {
    if (std::string token = os::Getenv(name); !token.empty()) return token;
  }
  return std::nullopt;
}

bool IsServiceAccountTokenSet() { return GetServiceAccountTokenFromEnv().has_value(); }

}  // namespace qx::service_account
