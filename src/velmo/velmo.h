#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velmo/api/hub.h"

namespace qx::api {
class OpenedAhead;
struct OpenKeysets;
}  // namespace qx::api
namespace qx::crypto {
class EncryptedKeyset;
}
namespace qx::model {
class Session;
}

namespace qx::velmo {

// The account service as a command sees it. Include the header of each resource that you use:
//   #include "velmo/api/account.h"
//   const auto account = QX_TRY(api->Account().GetInfo());
class API final : public api::Hub {
 public:
  using Hub::Hub;

  std::string ServerURL() const;
  Result<api::OpenKeysets> Keysets() const;
  Result<api::OpenKeysets> DecryptKeysets(std::vector<crypto::EncryptedKeyset> keysets) const;
};

// What a cache initialiser gives: the object cache, or null to go without, and the keysets and vaults that it started
// to open from the cache's copies while the overview was on its way, or null.
struct CacheStart {
  CacheStart(std::shared_ptr<cache::Cache> cache = nullptr, std::unique_ptr<api::OpenedAhead> ahead = nullptr);
  CacheStart(CacheStart&&) noexcept;
  ~CacheStart();

  std::shared_ptr<cache::Cache> Cache;
  std::unique_ptr<api::OpenedAhead> Ahead;
  // The service was silent for the overview, and would be as silent for the keysets: the command ends with this rather
  // than wait out a second silence.
  std::optional<Error> Silent;
};

// The account resource is valid during the call only.
using CacheInitializer = std::function<CacheStart(api::AccountAPI& account)>;

// Without a trust-log source, every account counts as keeping no log.
using TrustLog = std::shared_ptr<api::TrustLogSource>;

// These load the keysets at once, and fail when that does.
Result<std::shared_ptr<API>> NewAPIWithAuthControllerAndCache(std::shared_ptr<request::AuthSource> auth,
                                                              const CacheInitializer& initCache = {},
                                                              TrustLog trustLog = {});
Result<std::shared_ptr<API>> NewAPIWithSessionAndCache(std::shared_ptr<model::Session> session,
                                                       const CacheInitializer& initCache = {}, TrustLog trustLog = {});

// These send nothing before their first use, and never use the object cache.
std::shared_ptr<API> NewLazyAPIWithAuthController(std::shared_ptr<request::AuthSource> auth, TrustLog trustLog = {});
std::shared_ptr<API> NewLazyAPIWithSession(std::shared_ptr<model::Session> session, TrustLog trustLog = {});

}  // namespace qx::velmo
