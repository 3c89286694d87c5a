#include "security/jwt/jwt.h"

#include "base/encoding/encoding.h"
#include "base/list/list.h"
#include "base/text/strings.h"
#include "core/settings/settings.h"
#include "security/crypto/ecdsa_key.h"
#include "security/crypto/primitives.h"
#include "security/random/random.h"

namespace qx::jwt {
namespace {

// A single audience is written as a plain string.
struct AudienceClaim {
  std::vector<std::string>& Names;

  bool empty() const { return Names.empty(); }
  void WriteJSON(json::Writer& writer) const {
    Names.size() == 1 ? writer.String(Names[0]) : json::Write(writer, Names);
  }
  Status ReadJSON(json::Reader& reader) {
    if (QX_TRY(reader.Peek()) != json::Kind::kString) return json::Read(reader, Names);
    Names.resize(1);
    return json::Read(reader, Names[0]);
  }
};

struct DateClaim {
  time::Time& Time;

  bool empty() const { return Time.IsZero(); }
  void WriteJSON(json::Writer& writer) const { writer.Int(Time.Unix()); }
  Status ReadJSON(json::Reader& reader) {
    std::optional<int64_t> seconds;
    QX_TRY(json::Read(reader, seconds));
    Time = seconds ? time::Time::FromUnix(*seconds) : time::Time();
    return {};
  }
};

std::string serviceClaim(std::string_view name) { return fmt::format("{}/{}", settings::kJWTClaimPrefix, name); }

// The JSON form of the claims that it refers to.
struct Payload {
  SAJWT& Claims;
  AudienceClaim Audience{Claims.Audience};
  DateClaim Expiry{Claims.Expiry};
  DateClaim NotBefore{Claims.NotBefore};
  DateClaim IssuedAt{Claims.IssuedAt};
  std::string AccountKey = serviceClaim("auuid");
  std::string TokenKey = serviceClaim("token");
  std::string FeaturesKey = serviceClaim("fts");
  std::string VaultsKey = serviceClaim("vts");

  static void Describe(auto& self, auto& field) {
    field("iss", self.Claims.Issuer, json::kOmitEmpty);
    field("sub", self.Claims.Subject, json::kOmitEmpty);
    field("aud", self.Audience, json::kOmitEmpty);
    field("exp", self.Expiry, json::kOmitEmpty);
    field("nbf", self.NotBefore, json::kOmitEmpty);
    field("iat", self.IssuedAt, json::kOmitEmpty);
    field("jti", self.Claims.ID, json::kOmitEmpty);
    field(self.AccountKey, self.Claims.AccountUUID);
    field(self.TokenKey, self.Claims.Token);
    field(self.FeaturesKey, self.Claims.Features, json::kOmitEmpty);
    field(self.VaultsKey, self.Claims.Vaults, json::kOmitEmpty);
  }
};

}  // namespace

bool SAJWT::HasFeature(std::string_view feature) const { return list::Contains(Features, feature); }

void SAJWT::AddFeatures(const std::vector<std::string>& features) {
  for (const std::string& feature : features) {
    if (!HasFeature(feature)) Features.push_back(feature);
  }
}

void SAJWT::AddVaults(const std::vector<VaultClaim>& vaults) {
  AddFeatures({std::string(kFeatureVaultAccess)});
  Vaults.insert(Vaults.end(), vaults.begin(), vaults.end());
}

Result<std::string> SAJWT::SignedSerialize(const crypto::ECDSAPrivateKey& key) const {
  if (Subject.empty()) return Fail("Subject (Account UUID) claim not provided");
  if (Features.empty()) return Fail("Features claim not provided");
  if (Audience.empty()) return Fail("Audience claim should contain at least one audience");
  if (Audience.size() > 1) return Fail("Audience claim should contain a single audience");
  return QX_TRY(key.SignRaw(json::Encode(*this), key.KID)).CompactSerialize();
}

Status SAJWT::ReadJSON(json::Reader& reader) {
  Payload payload{*this};
  return json::Read(reader, payload);
}

void SAJWT::WriteJSON(json::Writer& writer) const {
  SAJWT claims = *this;
  json::Write(writer, Payload{claims});
}

SAJWT NewSAJWT(const std::vector<SAJWTOption>& options) {
  SAJWT claims{.Issuer = std::string(settings::kJWTIssuer), .IssuedAt = time::Time::Now(), .ID = random::ClientUUID()};
  for (const SAJWTOption& option : options) option(claims);
  return claims;
}

SAJWTOption AccountUUIDOption(std::string uuid) {
  return [uuid = std::move(uuid)](SAJWT& claims) { claims.AccountUUID = uuid; };
}

SAJWTOption TokenOption(std::string token) {
  return [token = std::move(token)](SAJWT& claims) { claims.Token = token; };
}

SAJWTOption FeaturesOption(bool replace, std::vector<std::string> features) {
  return [replace, features = std::move(features)](SAJWT& claims) {
    if (replace) {
      claims.Features = features;
    } else {
      claims.AddFeatures(features);
    }
  };
}

// The claims hold whole seconds.
SAJWTOption ExpiryOption(time::Time expiry) {
  return [expiry](SAJWT& claims) { claims.Expiry = expiry.Truncate(1s); };
}

SAJWTOption IssuerOption(std::string issuer) {
  return [issuer = std::move(issuer)](SAJWT& claims) { claims.Issuer = issuer; };
}

SAJWTOption IssuedAtOption(time::Time issuedAt) {
  return [issuedAt](SAJWT& claims) { claims.IssuedAt = issuedAt.Truncate(1s); };
}

SAJWTOption IDOption(std::string id) {
  return [id = std::move(id)](SAJWT& claims) { claims.ID = id; };
}

SAJWTOption AudienceOption(std::vector<std::string> audience) {
  return [audience = std::move(audience)](SAJWT& claims) { claims.Audience = audience; };
}

SAJWTOption SubjectOption(std::string uuid) {
  return [uuid = std::move(uuid)](SAJWT& claims) { claims.Subject = uuid; };
}

Result<std::string> SignatureHash(std::string_view token) {
  if (text::Count(token, ".") != 2) return Fail("malformed token");
  return hex::Encode(crypto::SHA256(text::CutLast(token, ".").After));
}

}  // namespace qx::jwt
