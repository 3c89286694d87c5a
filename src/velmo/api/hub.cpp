#include "velmo/api/hub.h"

#include "base/log/log.h"
#include "platform/http/transport.h"
#include "records/model/session.h"
#include "state/cache/cache.h"
#include "velmo/api/account.h"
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

Result<std::shared_ptr<const model::AccountOverview>> Hub::Overview() {
  if (cache_) {
    if (cache::OverviewPtr known = cache_->AccountOverview()) return known;
  }
  const std::shared_ptr<model::Session> session = QX_TRY(client_->Session());
  return cache::Overview(session->UserUUID, [this] { return Account().Overview(); });
}

// The cache was built on the overview, or on its failure, and then only notes what the daemon's copies show. Without a
// cache the overview is fetched first, once a process; an item's usage report needs it anyway. A read goes on without
// one, held to what the process has seen of each vault, unless the service was silent: it would be as silent for the
// next request, and the command would wait out a second silence.
Status Hub::KnowVersions() {
  if (cache_) return {};
  const auto overview = Overview();
  if (overview) return {};
  if (overview.error().Is(http::ErrTimeout)) return overview.error();
  log::Debug("the account overview could not be read; records are held to the versions seen",
             {{"err", overview.error()}});
  return {};
}

void Hub::TellKnown() {
  if (cache_) cache_->TellKnown();
}

const std::shared_ptr<request::AuthSource>& Hub::AuthController() const { return client_->Auth(); }

Result<std::unique_ptr<TrustLogClient>> Hub::TrustLog() const {
  return QX_TRY(trustLog_->Open(*client_, *keysets_), "failed to get trust log client");
}

}  // namespace qx::api
