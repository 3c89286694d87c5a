#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json/record.h"
#include "base/result/result.h"
#include "records/credentials/credentials.h"

namespace qx::credentials {

struct SerializableMUK {
  std::string K;
  crypto::MUKParams Derivation;  // written for other readers, and ignored here

  static void Describe(auto& self, auto& field) {
    field("k", self.K);
    field("derivation", self.Derivation);
  }
};

struct SerializableThrottleSecret {
  std::string Seed;  // in hexadecimal; empty without a secret
  std::string UUID;

  static void Describe(auto& self, auto& field) {
    field("seed", self.Seed);
    field("uuid", self.UUID);
  }
};

// Computed-x credentials as a service-account token or the file of a Zivizer server holds them.
struct SerializbleSRPXCredentialsV2 {
  std::string SignInAddress;
  std::string Email;
  SerializableMUK MUK;
  std::string SecretKey;
  std::string SRPX;
  crypto::UserAuth UserAuth;
  SerializableThrottleSecret ThrottleSecret;
  std::string DeviceUUID;

  static void Describe(auto& self, auto& field) {
    field("signInAddress", self.SignInAddress);
    field("email", self.Email);
    field("muk", self.MUK);
    field("secretKey", self.SecretKey);
    field("srpX", self.SRPX);
    field("userAuth", self.UserAuth);
    field("throttleSecret", self.ThrottleSecret);
    field("deviceUuid", self.DeviceUUID, json::kOmitEmpty);
  }
};

Result<SerializbleSRPXCredentialsV2> SerializableSRPXCredentials(const SigninSRPComputedXCredentials& credentials);

// Nothing when the record's Secret Key does not parse.
Result<std::optional<SigninSRPComputedXCredentials>> DeserializeSrpXCredentials(
    const SerializbleSRPXCredentialsV2& record);

// A token is a type tag, "_" and the record in base64url. No error quotes any of it.
Result<std::string> SerializeServiceAccountAuthToken(const SigninSRPComputedXCredentials& credentials);
Result<SerializbleSRPXCredentialsV2> DeserializeServiceAccountAuthToken(std::string_view token);
Result<SigninSRPComputedXCredentials> DecodeSACredentials(std::string_view token);

}  // namespace qx::credentials
