#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "sandbox/http/server.h"

namespace qx::sandbox {

// The hosted provisioning service, for one Google Workspace integration.
class ProvisioningService {
 public:
  // The secret is as the integration's credential holds it, without its prefix.
  ProvisioningService(std::string_view secret, const Certificate& certificate);

  // For QX_PROVISIONING_SERVICE_URL.
  std::string URL() const { return server_.URL("provisioning.torvane.localhost"); }
  Server& HTTP() { return server_; }

  int SyncsStarted() const { return syncs_; }

 private:
  Response serve(const Request& request);

  const std::string authorization_;
  std::atomic<int> syncs_ = 0;
  Server server_;  // last, so that its threads end first
};

}  // namespace qx::sandbox
