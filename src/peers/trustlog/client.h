/*
 * Declares a client of the trust log that owns its module instance, and the two ways to get one.
 * NewClient opens the log of an account that may have it, and EnableTrustLog turns it on.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "peers/trustlog/host.h"
#include "velmo/api/trust_log.h"

namespace qx::trustlog {

// Adds the user's identity and keys to the services the module calls. NewClient also requires
// OnNewSigningKey among those services.
struct ClientOptions : Services {
  std::string AccountUUID;
  std::string UserUUID;
  jwk::SymmetricKey SymmetricKey;
  // May be empty for NewClient, but EnableTrustLog fails without it.
  std::optional<jwk::ECDSAKey> SigningKey;
  jwk::RSAPrivateKey DecryptionKey;
};

// A user who has no signing key when the log is turned on.
struct IdBootstrapUser {
  std::string UserUUID;
  std::string KeysetUUID;
  jwk::RSAPublicKey SeededEncryptionKey;

  static void Describe(auto& self, auto& field) {
    field("user_uuid", self.UserUUID);
    field("keyset_uuid", self.KeysetUUID);
    field("seeded_encryption_key", self.SeededEncryptionKey);
  }
};

using UnlockKeyVerifier = api::trustlog_action::AddManagedAccountUnlockKeyVerifier;

// An account's log, through an instance of the module of its own. For one thread at a time.
class Client final : public api::TrustLogClient {
 public:
  // The plugin must not be null, as the methods use it unchecked.
  explicit Client(std::unique_ptr<Plugin> plugin) : plugin_(std::move(plugin)) {}

  Status Send(const std::vector<api::TrustLogAction>& actions, const SendCallback& send) override;
  Result<model::User> SendServiceAccount(const api::trustlog_action::AddUser& action,
                                         const jwk::SymmetricKey& symmetricKey,
                                         const ServiceAccountCallback& send) override;
  Result<std::string> ComputeGroupSymmetricKeyVerifier(const jwk::SymmetricKey& symmetricKey) override;

  Status EnableIdBootstrap();
  Status FastForwardIfNeeded(uint64_t latestEntryNumber);
  // Nothing when the log has no verifier for that key ID, which GetManagedAccountUnlockKeyVerifier
  // treats as an error.
  Result<std::optional<std::string>> FindManagedAccountUnlockKeyVerifier(std::string_view kid);
  Result<std::string> GetManagedAccountUnlockKeyVerifier(std::string_view kid);

 private:
  // The slot must be one of plugin_'s own, and is empty again when this returns.
  Result<std::string> sendThrough(trustlog::SendCallback& slot, const trustlog::SendCallback& send,
                                  std::string_view name, const json::Object& input);

  std::unique_ptr<Plugin> plugin_;
};

// Null when the account has the log off.
Result<std::unique_ptr<Client>> NewClient(const ClientOptions& options);

// Either list may be empty. The options are taken by value because the hook for new signing keys
// is removed from them.
Result<std::unique_ptr<Client>> EnableTrustLog(const std::vector<IdBootstrapUser>& users,
                                               const std::vector<UnlockKeyVerifier>& verifiers, ClientOptions options);

}  // namespace qx::trustlog
