#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result/result.h"
#include "records/model/keysets.h"
#include "records/model/throttle.h"
#include "security/crypto/account_srp.h"
#include "security/crypto/muk.h"
#include "security/crypto/secret_key.h"
#include "security/crypto/user_auth.h"

namespace qx::credentials {

struct DSecretProxyResult {
  std::string DeviceUUID;
  std::string DSecretHMAC;
};

// Has another device prove its device secret for a session.
using DSecretProxy = std::function<Result<DSecretProxyResult>(std::string_view sessionUUID)>;

// What sign-in needs of a user, wherever the secrets come from.
struct SigninCredentials {
  virtual ~SigninCredentials() = default;

  std::string URL;  // the sign-in address
  std::string Email;
  std::string UserUUID;  // may be empty
  crypto::SecretKey SecretKey;

  virtual bool IsCompatibleWithUserAuth(const std::optional<crypto::UserAuth>& auth) const = 0;

  // The parameters are those of the service's reply. Only a password needs them, and fails without.
  virtual Result<crypto::SRP> CreateSRPClient(const std::optional<crypto::UserAuth>& auth,
                                              std::string_view sessionID) const = 0;
  virtual Result<crypto::MUK> ComputeMasterUnlockKey(const model::EncryptedKeysets& keysets) const = 0;

  // Each is empty unless the credentials have one.
  virtual std::string GetDSecret() const { return {}; }
  virtual credentials::DSecretProxy DSecretProxy() const { return {}; }
};

struct SigninPasswordCredentials final : SigninCredentials {
  crypto::SecretBytes Password;
  std::string DSecret;

  bool IsCompatibleWithUserAuth(const std::optional<crypto::UserAuth>& /*auth*/) const override { return true; }
  Result<crypto::SRP> CreateSRPClient(const std::optional<crypto::UserAuth>& auth,
                                      std::string_view sessionID) const override;
  Result<crypto::MUK> ComputeMasterUnlockKey(const model::EncryptedKeysets& keysets) const override;
  std::string GetDSecret() const override { return DSecret; }
};

// The two values derived from a password, in its place. They serve while the account's SRP parameters stay the same.
struct SigninSRPComputedXCredentials : SigninCredentials {
  crypto::SRPComputedX SRPComputedX;
  std::string HexMUK;
  std::optional<model::ThrottleSecret> ThrottleSecret;
  std::string DeviceUUID;  // may be empty

  bool IsCompatibleWithUserAuth(const std::optional<crypto::UserAuth>& auth) const override;
  Result<crypto::SRP> CreateSRPClient(const std::optional<crypto::UserAuth>& auth,
                                      std::string_view sessionID) const override;
  Result<crypto::MUK> ComputeMasterUnlockKey(const model::EncryptedKeysets& keysets) const override;
};

// Credentials that the desktop app hands over; it also answers for the device secret.
class SystemAuthCredentials final : public SigninSRPComputedXCredentials {
 public:
  SystemAuthCredentials(SigninSRPComputedXCredentials computed, credentials::DSecretProxy proxy)
      : SigninSRPComputedXCredentials(std::move(computed)), proxy_(std::move(proxy)) {}

  bool IsCompatibleWithUserAuth(const std::optional<crypto::UserAuth>& /*auth*/) const override { return true; }
  credentials::DSecretProxy DSecretProxy() const override { return proxy_; }

 private:
  credentials::DSecretProxy proxy_;
};

}  // namespace qx::credentials
