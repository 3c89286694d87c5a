#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json/record.h"

namespace qx::constraints {
class Validator;
}

// What the desktop app hands over for an account.
namespace qx::proto {

// Unlike jwk::SymmetricKey, it tells an absent member from an empty one.
struct JWK {
  std::optional<std::string> Kty;
  std::string KID;
  std::optional<std::string> Alg;
  std::optional<std::string> K;
  std::optional<bool> Ext;
  std::optional<std::vector<std::string>> KeyOps;

  static void Describe(auto& self, auto& field) {
    field("kty", self.Kty, json::kOmitEmpty);
    field("kid", self.KID);
    field("alg", self.Alg, json::kOmitEmpty);
    field("k", self.K, json::kOmitEmpty);
    field("ext", self.Ext, json::kOmitEmpty);
    field("key_ops", self.KeyOps, json::kOmitEmpty);
  }
};

struct NmAccountDetails {
  std::string AccountUUID;
  std::string AccountName;
  uint32_t UserVersion = 0;
  std::string Email;
  std::string Server;
  std::string SignInAddress;
  std::string UserUUID;

  static void Describe(auto& self, auto& field) {
    field("accountUuid", self.AccountUUID);
    field("accountName", self.AccountName);
    field("userVersion", self.UserVersion);
    field("email", self.Email);
    field("server", self.Server);
    field("signInAddress", self.SignInAddress);
    field("userUuid", self.UserUUID);
  }
};

// An unlocked account. With the Secret Key and x we sign in ourselves; without, we ask for a delegated session.
struct NmFullAccountDetails {
  NmAccountDetails Details;
  std::optional<std::string> SecretKey;
  JWK MUK;
  std::optional<std::string> SRPX;  // hexadecimal

  bool Validate(constraints::Validator& validator) const;
  static void Describe(auto& self, auto& field) {
    field("details", self.Details);
    field("secretKey", self.SecretKey, json::kOmitEmpty);
    field("muk", self.MUK);
    field("srpX", self.SRPX, json::kOmitEmpty);
  }
};

// A session with the account service that the app has opened for us.
struct NmDelegatedSession {
  std::string SessionID;
  JWK SessionKey;
  std::string Notifier;

  bool Validate(constraints::Validator& validator) const;
  static void Describe(auto& self, auto& field) {
    field("sessionId", self.SessionID);
    field("sessionKey", self.SessionKey);
    field("notifier", self.Notifier);
  }
};

}  // namespace qx::proto
