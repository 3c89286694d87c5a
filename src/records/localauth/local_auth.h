#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json/record.h"
#include "base/result/result.h"
#include "records/constraints/validator.h"
#include "records/credentials/credentials.h"
#include "security/crypto/symmetric_key.h"

// The file in which a Zivizer server keeps its sign-in credentials, sealed under a key that only a bearer token gives.
namespace qx::localauth {

inline constexpr Sentinel ErrInvalidToken{"Authentication failed, invalid bearer token"};

// Recognises a token, and derives the file key from it.
struct LocalAuthVerifierV2 {
  std::string PBKDF2Salt;
  std::string LocalHash;

  // The bytes of the file key, or ErrInvalidToken.
  Result<crypto::SecretBytes> ValidateToken(std::string_view token) const;
  Result<crypto::SymmetricKey> DeriveKey(std::string_view token) const;

  bool Validate(constraints::Validator& validator) const;

  static void Describe(auto& self, auto& field) {
    field("salt", self.PBKDF2Salt);
    field("localHash", self.LocalHash);
  }
};

struct NewVerifier {
  std::string Token;
  LocalAuthVerifierV2 Verifier;
};

Result<NewVerifier> NewRandomLocalAuthVerifierV2();

struct DecryptedLocalAuthV2;

struct LocalAuthV2 {
  std::string Version;
  std::optional<LocalAuthVerifierV2> Verifier;
  std::optional<LocalAuthVerifierV2> HealthVerifier;  // for a monitoring token
  std::optional<crypto::JweB> EncCredentials;
  std::optional<jwk::SymmetricKey> UniqueKey;
  std::string Domain;
  std::string DeviceUUID;

  Result<DecryptedLocalAuthV2> Decrypt(std::string_view token) const;
  Status VerifyMonitoringToken(std::string_view token) const;
  Result<crypto::SymmetricKey> SymmetricUniqueKey() const;

  // A new file is for its owner only; an existing one keeps its mode.
  Status WriteToPath(std::string_view path) const;

  bool Validate(constraints::Validator& validator) const;

  static void Describe(auto& self, auto& field) {
    field("version", self.Version);
    field("verifier", self.Verifier);
    field("healthVerifier", self.HealthVerifier);
    field("encCredentials", self.EncCredentials);
    field("uniqueKey", self.UniqueKey);
    field("domain", self.Domain, json::kOmitEmpty);
    field("deviceUuid", self.DeviceUUID);
  }
};

// Its JSON form is that of the sealed record: the credentials are never written in the clear.
struct DecryptedLocalAuthV2 : LocalAuthV2 {
  credentials::SigninSRPComputedXCredentials Creds;

  const credentials::SigninSRPComputedXCredentials& Credentials() const { return Creds; }
  const std::string& ExistingDeviceUUID() const { return DeviceUUID; }

  // Seals the credentials into EncCredentials.
  Result<LocalAuthV2> Encrypt(std::string_view token);
  Status EncryptAndWriteToPath(std::string_view token, std::string_view path);
};

struct NewLocalAuth {
  std::string Token;
  DecryptedLocalAuthV2 Auth;
};

Result<NewLocalAuth> NewLocalAuthV2(credentials::SigninSRPComputedXCredentials credentials, std::string_view deviceUUID,
                                    bool withUniqueKey);

}  // namespace qx::localauth
