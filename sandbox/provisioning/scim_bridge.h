#pragma once

#include <string>
#include <string_view>

#include "sandbox/http/server.h"
#include "sandbox/service/service.h"

namespace qx::sandbox {

// A SCIM bridge for the service's account. It creates provisioned users, who have no keys yet, and switches them on and
// off. It checks the token, the media type and the schemas.
class SCIMBridge {
 public:
  static constexpr std::string_view kToken = "scim-s3cret";

  SCIMBridge(Service& service, const Certificate& certificate);

  std::string URL() const { return server_.URL("localhost") + "/scim/v2"; }
  Server& HTTP() { return server_; }

 private:
  Server server_;
};

}  // namespace qx::sandbox
