#pragma once

#include <memory>

#include "velmo/api/trust_log.h"

namespace qx::trustlog {

class Client;

// Binds the module to the signed-in account: its keys, its session, and bookmarks in the configuration directory.
// Nothing is kept, so each client costs an instance and a request.
class Controller final : public api::TrustLogSource {
 public:
  Result<std::unique_ptr<api::TrustLogClient>> Open(const api::Client& client, api::KeysetController& keysets) override;

  // Turns the log on.
  Result<std::unique_ptr<Client>> Enable(const api::Client& client, api::KeysetController& keysets);
};

}  // namespace qx::trustlog
