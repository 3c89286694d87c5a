#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.h"
#include "base/result/result.h"
#include "security/crypto/message.h"
#include "security/jwk/jwk.h"

// Keysets as the service stores them. Each record's EncryptV1 and EncryptV2 encrypt to its public key. To open one,
// include keyset.h.
namespace qx::crypto {

struct Keyset;
struct KeysetV1;
struct KeysetV2;
struct MUK;
class SecretKey;

// For a caller whose std::optional record is absent.
inline constexpr Sentinel ErrMissingKeyset{"missing encrypted keyset"};

struct EncryptedKeysetV1 {
  std::string UUID;
  std::string EncryptedBy;  // the parent's key id
  uint32_t SN = 0;
  std::optional<JweB> EncSymKey;
  std::optional<JweB> EncPriKey;
  std::optional<jwk::RSAPublicKey> PubKey;
  std::optional<JweB> EncSPriKey;
  std::optional<jwk::ECDSAPubKey> SPubKey;
  std::string RawBytes;  // the JSON it was read from; never written

  Result<KeysetV1> DecryptV1(const DecryptorV1& parent) const;
  Result<JweB> EncryptV1(std::string_view plaintext) const;
  Result<Jwe> EncryptV2(std::string_view plaintext) const;

  // Only the keyset that the master unlock key encrypts has parameters.
  std::optional<crypto::MUKParams> MUKParams() const;
  Result<MUK> ComputeMUK(std::string_view email, std::string_view password, const SecretKey& secretKey) const;

  Status ReadJSON(json::Reader& reader);
  void WriteJSON(json::Writer& writer) const;
  static void Describe(auto& self, auto& field) {
    field("uuid", self.UUID);
    field("encryptedBy", self.EncryptedBy);
    field("sn", self.SN);
    field("encSymKey", self.EncSymKey);
    field("encPriKey", self.EncPriKey);
    field("pubKey", self.PubKey);
    field("encSPriKey", self.EncSPriKey, json::kOmitEmpty);
    field("spubKey", self.SPubKey, json::kOmitEmpty);
  }
};

struct EncryptedKeysetV2 {
  std::string UUID;
  uint32_t SN = 0;
  std::optional<jwk::RSAPublicKey> EPubKey;
  std::optional<jwk::ECDSAPubKey> SPubKey;
  std::optional<Jwe> EncKeyData;
  std::string RawBytes;  // the JSON it was read from; never written

  Result<std::string> GetEncryptedBy() const;
  Result<KeysetV2> DecryptV2(const DecryptorV2& parent) const;
  Result<JweB> EncryptV1(std::string_view plaintext) const;
  Result<Jwe> EncryptV2(std::string_view plaintext) const;

  Status ReadJSON(json::Reader& reader);
  void WriteJSON(json::Writer& writer) const;
  static void Describe(auto& self, auto& field) {
    field("uuid", self.UUID);
    field("sn", self.SN);
    field("ePubKey", self.EPubKey);
    field("sPubKey", self.SPubKey);
    field("encKeyData", self.EncKeyData);
  }
};

// A stored keyset of either version, or none, which is null in JSON and fails every operation.
class EncryptedKeyset {
 public:
  EncryptedKeyset() = default;
  EncryptedKeyset(EncryptedKeysetV1 record);
  EncryptedKeyset(EncryptedKeysetV2 record);

  bool empty() const { return !v1_ && !v2_; }

  // The record held, which lives as long as any copy of this does.
  Result<const EncryptedKeysetV1*> AsV1() const;
  Result<const EncryptedKeysetV2*> AsV2() const;

  std::string GetUUID() const;
  Result<std::string> GetEncryptedBy() const;
  std::string_view RawBytes() const;

  Result<std::shared_ptr<Keyset>> Decrypt(const Decryptor& parent) const;
  Result<JweB> EncryptV1(std::string_view plaintext) const;
  Result<Jwe> EncryptV2(std::string_view plaintext) const;

  Status ReadJSON(json::Reader& reader);
  void WriteJSON(json::Writer& writer) const;

 private:
  std::shared_ptr<const EncryptedKeysetV1> v1_;
  std::shared_ptr<const EncryptedKeysetV2> v2_;
};

using EncryptedKeysetWrapper = EncryptedKeyset;
using EncryptedKeysets = std::vector<EncryptedKeyset>;

}  // namespace qx::crypto
