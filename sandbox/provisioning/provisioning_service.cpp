#include "sandbox/provisioning/provisioning_service.h"

#include "core/settings/settings.h"

namespace qx::sandbox {

ProvisioningService::ProvisioningService(std::string_view secret, const Certificate& certificate)
    : authorization_(fmt::format("Bearer {}{}", settings::kProvisioningSecretPrefix, secret)),
      server_([this](const Request& request) { return serve(request); }, certificate) {}

Response ProvisioningService::serve(const Request& request) {
  if (!request.Match("POST /google/v1/reconciliation")) return {.Status = 404};
  if (request.Header.Get("Authorization") != authorization_) return {.Status = 401};
  ++syncs_;
  return {.Status = 202};
}

}  // namespace qx::sandbox
