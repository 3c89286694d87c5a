#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

#include "base/result/result.h"

namespace qx::cache {
class Cache;
}
namespace qx::model {
struct AccountOverview;
}
namespace qx::request {
class AuthSource;
}

namespace qx::api {

class AccountAPI;
class Client;
class EventsAPI;
class GoogleProvisioningCredentialAPI;
class GroupAPI;
class ItemAPI;
class KeysetController;
class NotifierAPI;
class ObjectDataController;
class Resource;
class ServiceAccountAPI;
class ServiceAccountTokenAPI;
class SessionAPI;
class TemplateAPI;
class TrustLogClient;
class TrustLogSource;
class UserAPI;
class VaultAPI;

// What the resources of one signed-in account share, and the way from each of them to the others. Safe from any thread.
// To use a resource, include its header: this one only names them, so that a change to one recompiles only its users.
class Hub {
 public:
  // The cache is null when caching is off. Nothing is fetched here.
  Hub(const api::Client& client, std::shared_ptr<cache::Cache> cache, std::shared_ptr<TrustLogSource> trustLog);
  ~Hub();

  const api::Client& Client() const { return *client_; }
  const std::shared_ptr<request::AuthSource>& AuthController() const;
  api::KeysetController& KeysetController() const { return *keysets_; }
  cache::Cache* Cache() const { return cache_.get(); }

  // The account's overview: the cache's, or else fetched once a process for the user.
  Result<std::shared_ptr<const model::AccountOverview>> Overview();
  // To be called before a record of items or vaults is fetched, so that one older than the overview is known to be.
  // Without an overview, as when the service fails to give one, the read goes on; a service that was silent for it
  // fails the read.
  Status KnowVersions();
  // Tells the daemon the versions seen beyond what it knew (cache::TellKnown), for the commands that run meanwhile: to
  // be called after a record of a person or a group, or a listing of them, has passed. Nothing when caching is off.
  void TellKnown();

  // To be asked before each logged change. Null when the account keeps no trust log.
  Result<std::unique_ptr<TrustLogClient>> TrustLog() const;

  // Each is made on first use, and defined in its resource's source file.
  AccountAPI& Account();
  EventsAPI& Events();
  GoogleProvisioningCredentialAPI& GoogleProvisioning();
  GroupAPI& Groups();
  ItemAPI& Items();
  NotifierAPI& Notifier();
  ObjectDataController& ObjectData();
  ServiceAccountAPI& ServiceAccounts();
  ServiceAccountTokenAPI& ServiceAccountTokens();
  SessionAPI& Session();
  TemplateAPI& Templates();
  UserAPI& Users();
  VaultAPI& Vaults();

 private:
  template <class R>
  R& resource() {
    const std::lock_guard lock(mutex_);
    auto& slot = resources_[typeid(R)];
    if (!slot) slot = std::make_unique<R>(*this);
    return static_cast<R&>(*slot);
  }

  const std::unique_ptr<const api::Client> client_;
  const std::shared_ptr<cache::Cache> cache_;
  const std::unique_ptr<api::KeysetController> keysets_;
  const std::shared_ptr<TrustLogSource> trustLog_;

  std::recursive_mutex mutex_;
  std::map<std::type_index, std::unique_ptr<Resource>> resources_;
};

// The base of the typed operations on one family of the service's objects. AccountAPI shows the pattern.
class Resource {
 public:
  explicit Resource(Hub& hub) : hub_(hub), client_(hub.Client()) {}
  Resource(const Resource&) = delete;
  virtual ~Resource() = default;

 protected:
  Hub& hub_;
  const Client& client_;  // work that may outlive the hub takes a copy
};

}  // namespace qx::api
