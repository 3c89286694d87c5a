#pragma once

#include "velmo/api/hub.h"

namespace qx::api {

class SessionAPI final : public Resource {
 public:
  using Resource::Resource;

  // Keeps the session alive on the service.
  Status Touch() const;
  // Ends it there. Its file stays.
  Status Signout() const;
};

}  // namespace qx::api
