#pragma once

#include <string>
#include <string_view>

#include "velmo/api/hub.h"

namespace qx::api {

class GoogleProvisioningCredentialAPI final : public Resource {
 public:
  using Resource::Resource;

  // The integration's newest secret, with its prefix, as the provisioning service takes it.
  Result<std::string> GetApiSecret(std::string_view integrationID) const;
};

}  // namespace qx::api
