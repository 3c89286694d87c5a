#include "velmo/api/hub.h"

#include "velmo/api/client.h"
#include "velmo/api/keysets.h"
#include "velmo/api/trust_log.h"

namespace qx::api {

Hub::Hub(const api::Client& client, std::shared_ptr<cache::Cache> cache, std::shared_ptr<TrustLogSource> trustLog)
    : client_(std::make_unique<api::Client>(client)),
      cache_(std::move(cache)),
      keysets_(std::make_unique<api::KeysetController>(client, cache_)),
      trustLog_(trustLog ? std::move(trustLog) : NoTrustLog()) {}

Hub::~Hub() = default;

const std::shared_ptr<request::AuthSource>& Hub::AuthController() const { return client_->Auth(); }

Result<std::unique_ptr<TrustLogClient>> Hub::TrustLog() const {
  return QX_TRY(trustLog_->Open(*client_, *keysets_), "failed to get trust log client");
}

}  // namespace qx::api
