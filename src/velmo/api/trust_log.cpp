/*
 * Supplies a log source whose Open gives null for every account, which callers take as "no log".
 */
#include "velmo/api/trust_log.h"

namespace qx::api {
namespace {

class OffSource final : public TrustLogSource {
 public:
  Result<std::unique_ptr<TrustLogClient>> Open(const Client&, KeysetController&) override { return nullptr; }
};

}  // namespace

std::shared_ptr<TrustLogSource> NoTrustLog() { return std::make_shared<OffSource>(); }

}  // namespace qx::api
