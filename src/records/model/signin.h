#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.h"
#include "base/result/result.h"
#include "records/model/mfa.h"
#include "security/crypto/secret_key.h"
#include "security/crypto/user_auth.h"

namespace qx::model {

struct StartAuthRequest {
  std::string Email;
  std::string SKFormat;
  std::string SKID;
  std::string DeviceUUID;
  std::string UserUUID;
  std::string SignInToken;

  static void Describe(auto& self, auto& field) {
    field("email", self.Email);
    field("skFormat", self.SKFormat);
    field("skid", self.SKID);
    field("deviceUuid", self.DeviceUUID);
    field("userUuid", self.UserUUID);
    field("signInToken", self.SignInToken, json::kOmitEmpty);
  }
};

enum class LookupStatus { kUnknown, kOK, kDeviceNotRegistered, kDeviceDeleted };

// As the service spells it; empty for kUnknown.
std::string_view String(LookupStatus status);

struct GetAuthResponse {
  std::string StatusText;
  std::string SessionID;
  std::string AccountKeyFormat;
  std::string AccountKeyUUID;
  std::optional<crypto::UserAuth> UserAuth;
  std::string NewEmail;
  std::string NewDomain;
  std::string NewHost;

  LookupStatus Status() const;

  // What the client sends to finish the exchange, and what the service must answer.
  std::string ClientVerifyHash() const;
  std::string ServerVerifyHash() const;

  static void Describe(auto& self, auto& field) {
    field("status", self.StatusText);
    field("sessionID", self.SessionID, json::kOmitEmpty);
    field("accountKeyFormat", self.AccountKeyFormat, json::kOmitEmpty);
    field("accountKeyUuid", self.AccountKeyUUID, json::kOmitEmpty);
    field("userAuth", self.UserAuth, json::kOmitEmpty);
    field("newEmail", self.NewEmail, json::kOmitEmpty);
    field("newDomain", self.NewDomain, json::kOmitEmpty);
    field("newHost", self.NewHost, json::kOmitEmpty);
  }
};

struct SRPResponse {
  std::string SessionID;
  std::string UserB;

  static void Describe(auto& self, auto& field) {
    field("sessionID", self.SessionID);
    field("userB", self.UserB);
  }
};

struct VerifyAuthRequest {
  std::string SessionID;
  std::string ClientVerifyHash;
  std::string Client;
  std::optional<model::Device> Device;

  static void Describe(auto& self, auto& field) {
    field("sessionID", self.SessionID);
    field("clientVerifyHash", self.ClientVerifyHash);
    field("client", self.Client);
    field("device", self.Device);
  }
};

struct VerifyAuthResponse {
  std::string Notifier;
  std::string AccountUUID;
  std::string UserUUID;
  std::optional<MFAResponse> MFA;
  std::string ServerVerifyHash;

  bool RequiresMFA() const { return MFA.has_value(); }
  bool SupportsTOTPMFA() const { return MFA && MFA->TOTP && MFA->TOTP->Enabled; }
  bool SupportsCodeMFA() const { return MFA && MFA->Code && MFA->Code->Enabled; }
  bool SupportsDuoMFA() const { return MFA && MFA->Duo && MFA->Duo->Enabled; }
  bool SupportsDSecretMFA() const { return MFA && MFA->DSecret && MFA->DSecret->Enabled; }
  bool SupportsDSecretProxyMFA() const { return MFA && MFA->DSecretProxy && MFA->DSecretProxy->Enabled; }
  bool MustEnableMFA() const { return MFA && MFA->MustEnable && MFA->MustEnable->Enabled; }

  static void Describe(auto& self, auto& field) {
    field("notifier", self.Notifier);
    field("accountUuid", self.AccountUUID);
    field("userUuid", self.UserUUID);
    field("mfa", self.MFA, json::kOmitEmpty);
    field("serverVerifyHash", self.ServerVerifyHash);
  }
};

using AuthType = std::string;
inline constexpr std::string_view kAuthTypePasswordSK = "PASSWORD+SK";

struct AuthMethodsRequest {
  std::string Email;
  std::string UserUUID;

  static void Describe(auto& self, auto& field) {
    field("email", self.Email, json::kOmitEmpty);
    field("userUuid", self.UserUUID, json::kOmitEmpty);
  }
};

struct AuthMethod {
  AuthType Type;
  std::string Provider;
  std::string IconURL;

  static void Describe(auto& self, auto& field) {
    field("type", self.Type);
    field("provider", self.Provider, json::kOmitEmpty);
    field("iconUrl", self.IconURL, json::kOmitEmpty);
  }
};

struct AuthMethodsResponse {
  std::vector<AuthMethod> AuthMethods;

  static void Describe(auto& self, auto& field) { field("authMethods", self.AuthMethods); }
};

// What the service keeps of a new account password.
struct AuthRegistration {
  std::string Method;
  std::string Alg;
  uint32_t Iterations = 0;
  std::string Salt;
  std::string V;  // the SRP verifier, in hexadecimal

  crypto::UserAuth UserAuth() const;

  static void Describe(auto& self, auto& field) {
    field("method", self.Method);
    field("alg", self.Alg);
    field("iterations", self.Iterations);
    field("salt", self.Salt);
    field("v", self.V);
  }
};

Result<AuthRegistration> NewAuthRegistration(std::string_view email, std::string_view password,
                                             const crypto::SecretKey& secretKey);

// The sign-in address, in lower case, with another first label or another host and port. Both new values come from a
// reply that is not yet authenticated: one that could change the structure of the address leaves it as it is.
std::string TransformServerURLWithNewDomain(std::string_view address, std::string_view newDomain);
std::string TransformServerURLWithNewHost(std::string_view address, std::string_view newHost);

}  // namespace qx::model
