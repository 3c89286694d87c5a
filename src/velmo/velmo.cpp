#include "velmo/velmo.h"

#include "velmo/api/client.h"
#include "velmo/api/keysets.h"
#include "velmo/auth/static_source.h"

namespace qx::velmo {

std::string API::ServerURL() const { return AuthController()->ServerURL(); }

Result<api::OpenKeysets> API::Keysets() const { return KeysetController().All(); }

Result<api::OpenKeysets> API::DecryptKeysets(std::vector<crypto::EncryptedKeyset> keysets) const {
  return KeysetController().DecryptKeysets({.Keysets = std::move(keysets)});
}

CacheStart::CacheStart(std::shared_ptr<cache::Cache> cache, std::unique_ptr<api::OpenedAhead> ahead)
    : Cache(std::move(cache)), Ahead(std::move(ahead)) {}
CacheStart::CacheStart(CacheStart&&) noexcept = default;
CacheStart::~CacheStart() = default;

Result<std::shared_ptr<API>> NewAPIWithAuthControllerAndCache(std::shared_ptr<request::AuthSource> auth,
                                                              const CacheInitializer& initCache, TrustLog trustLog) {
  CacheStart start = initCache ? initCache(NewLazyAPIWithAuthController(auth)->Account()) : CacheStart();
  if (start.Silent) return *start.Silent;
  auto facade = std::make_shared<API>(api::Client(std::move(auth)), std::move(start.Cache), std::move(trustLog));
  if (start.Ahead) facade->KeysetController().UseAhead(std::move(start.Ahead));
  QX_TRY(facade->Keysets());
  return facade;
}

Result<std::shared_ptr<API>> NewAPIWithSessionAndCache(std::shared_ptr<model::Session> session,
                                                       const CacheInitializer& initCache, TrustLog trustLog) {
  return NewAPIWithAuthControllerAndCache(auth::NewStaticSessionAuthController(std::move(session)), initCache,
                                          std::move(trustLog));
}

std::shared_ptr<API> NewLazyAPIWithAuthController(std::shared_ptr<request::AuthSource> auth, TrustLog trustLog) {
  return std::make_shared<API>(api::Client(std::move(auth)), nullptr, std::move(trustLog));
}

std::shared_ptr<API> NewLazyAPIWithSession(std::shared_ptr<model::Session> session, TrustLog trustLog) {
  return NewLazyAPIWithAuthController(auth::NewStaticSessionAuthController(std::move(session)), std::move(trustLog));
}

}  // namespace qx::velmo
