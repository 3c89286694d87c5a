#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.h"
#include "base/result/result.h"
#include "base/time/time.h"

namespace qx::crypto {
struct ECDSAPrivateKey;
}

// The tokens with which Zivizer servers, Events API integrations and service accounts prove themselves.
namespace qx::jwt {

inline constexpr std::string_view kFeatureVaultAccess = "vaultaccess";

struct VaultClaim {
  std::string UUID;
  uint64_t ACL = 0;

  bool operator==(const VaultClaim&) const = default;
  static void Describe(auto& self, auto& field) {
    field("u", self.UUID);
    field("a", self.ACL);
  }
};

struct SAJWT {
  std::string Issuer;
  std::string Subject;
  std::vector<std::string> Audience;
  // Written as whole seconds; a zero time is left out.
  time::Time Expiry;
  time::Time NotBefore;
  time::Time IssuedAt;
  std::string ID;
  std::string AccountUUID;
  std::string Token;
  std::vector<std::string> Features;
  std::vector<VaultClaim> Vaults;

  bool HasFeature(std::string_view feature) const;
  void AddFeatures(const std::vector<std::string>& features);  // those that it lacks
  void AddVaults(const std::vector<VaultClaim>& vaults);       // and kFeatureVaultAccess

  // The compact token. It needs a subject, a feature and exactly one audience.
  Result<std::string> SignedSerialize(const crypto::ECDSAPrivateKey& key) const;

  Status ReadJSON(json::Reader& reader);
  void WriteJSON(json::Writer& writer) const;
};

// A change to claims that are made elsewhere: [&](jwt::SAJWT& claims) { claims.Expiry = expiry; }
using SAJWTOption = std::function<void(SAJWT&)>;

// Claims issued now by the service under a fresh id, with the options applied in order.
SAJWT NewSAJWT(const std::vector<SAJWTOption>& options = {});

SAJWTOption AccountUUIDOption(std::string uuid);
SAJWTOption TokenOption(std::string token);
// Without `replace`, adds those that are missing.
SAJWTOption FeaturesOption(bool replace, std::vector<std::string> features);
// A zero time leaves the claim out.
SAJWTOption ExpiryOption(time::Time expiry);
SAJWTOption IssuerOption(std::string issuer);
SAJWTOption IssuedAtOption(time::Time issuedAt);
SAJWTOption IDOption(std::string id);
SAJWTOption AudienceOption(std::vector<std::string> audience);
SAJWTOption SubjectOption(std::string uuid);

// The digest under which a compact token is registered with the service.
Result<std::string> SignatureHash(std::string_view token);

}  // namespace qx::jwt
