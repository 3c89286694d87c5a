#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/record.h"
#include "base/result/result.h"

// The two forms of encrypted message, and what makes and opens them. Binary values are base64url text.
namespace qx::crypto {

inline constexpr std::string_view kA256GCM = "A256GCM";
inline constexpr std::string_view kRSAOAEP = "RSA-OAEP";
inline constexpr std::string_view kRSAOAEP256 = "RSA-OAEP-256";
inline constexpr std::string_view kContentType = "velmo+jwk+json";

// For a caller whose std::optional message is absent.
inline constexpr Sentinel ErrMissingMessage{"missing encrypted message"};

// How the master unlock key is derived from the password.
struct MUKParams {
  std::string Alg;
  int64_t IterationsCount = 0;
  std::string Salt;

  Result<std::string> SaltBytes() const;

  bool operator==(const MUKParams&) const = default;
  static void Describe(auto& self, auto& field) {
    field("alg", self.Alg);
    field("p2c", self.IterationsCount);
    field("p2s", self.Salt);
  }
};

// Version 1: the whole plaintext under AES-GCM or RSA-OAEP.
struct JweB {
  std::string KID;
  std::string Enc;
  std::string Cty;
  std::string IV;
  std::string Data;
  // Only the master unlock key fills these three.
  std::string Alg;
  int64_t P2C = 0;
  std::string P2S;

  std::optional<MUKParams> GetMUKParams() const;

  bool operator==(const JweB&) const = default;
  static void Describe(auto& self, auto& field) {
    field("kid", self.KID);
    field("enc", self.Enc);
    field("cty", self.Cty);
    field("iv", self.IV, json::kOmitEmpty);
    field("data", self.Data);
    field("alg", self.Alg, json::kOmitEmpty);
    field("p2c", self.P2C, json::kOmitEmpty);
    field("p2s", self.P2S, json::kOmitEmpty);
  }
};

struct JweHeader {
  std::string Typ;
  std::string Alg;
  std::string Enc;
  std::string KID;

  static void Describe(auto& self, auto& field) {
    field("typ", self.Typ);
    field("alg", self.Alg);
    field("enc", self.Enc);
    field("kid", self.KID);
  }
};

// Version 2: a flattened JWE (RFC 7516), whose AES-GCM content key is wrapped with RSA-OAEP.
struct Jwe {
  std::string Protected;
  std::string EncryptedKey;
  std::string IV;
  std::string Ciphertext;
  std::string Tag;

  // Not yet authenticated: good for choosing a key, and nothing else.
  Result<JweHeader> GetHeader() const;

  bool operator==(const Jwe&) const = default;
  static void Describe(auto& self, auto& field) {
    field("protected", self.Protected);
    field("encrypted_key", self.EncryptedKey);
    field("iv", self.IV);
    field("ciphertext", self.Ciphertext);
    field("tag", self.Tag);
  }
};

// Keys and keysets implement these, and may be used from several threads at once.
class EncryptorV1 {
 public:
  virtual ~EncryptorV1() = default;
  virtual Result<JweB> EncryptV1(std::string_view plaintext) const = 0;
  virtual const std::string& KeyID() const = 0;
};

class DecryptorV1 {
 public:
  virtual ~DecryptorV1() = default;
  virtual Result<std::string> DecryptV1(const JweB& message) const = 0;
  virtual const std::string& KeyID() const = 0;
};

class EncryptorV2 {
 public:
  virtual ~EncryptorV2() = default;
  virtual Result<Jwe> EncryptV2(std::string_view plaintext) const = 0;
  virtual const std::string& KeyID() const = 0;
};

class DecryptorV2 {
 public:
  virtual ~DecryptorV2() = default;
  virtual Result<std::string> DecryptV2(const Jwe& message) const = 0;
  virtual const std::string& KeyID() const = 0;
};

class Decryptor : public DecryptorV1, public DecryptorV2 {
 public:
  const std::string& KeyID() const override = 0;
};

}  // namespace qx::crypto
