#include "security/jwk/jwk.h"

#include <algorithm>

namespace qx::jwk {
namespace {

std::vector<std::string> publicOps(const std::vector<std::string>& privateOps, std::string_view privateOp,
                                   const std::string& publicOp) {
  return std::vector<std::string>(std::ranges::count(privateOps, privateOp), publicOp);
}

Status validate(std::string_view crv, std::string_view alg) {
  if (crv != kCurveP256) return Fail("ECDSA JWK Crv value must be `P-256`, got {}: {}", crv, ErrValidation);
  if (!alg.empty() && alg != kES256) {
    return Fail("ECDSA JWK Alg value must be `{}`, got {}: {}", kES256, alg, ErrValidation);
  }
  return {};
}

template <class Record>
Status readValidated(json::Reader& reader, Record& target) {
  if (reader.SkipNull()) return {};
  Record record;
  QX_TRY(json::ReadFields(reader, record));
  QX_TRY(record.Validate());
  target = std::move(record);
  return {};
}

}  // namespace

std::string SymmetricKey::JSON() const { return json::Encode(*this); }

RSAPublicKey RSAPrivateKey::Public() const {
  return {.Alg = Alg,
          .KID = KID,
          .Ext = Ext,
          .E = E,
          .N = N,
          .KeyOps = publicOps(KeyOps, "decrypt", "encrypt"),
          .Kty = Kty};
}

Status ECDSAPubKey::Validate() const { return validate(Crv, Alg); }
Status ECDSAPubKey::ReadJSON(json::Reader& reader) { return readValidated(reader, *this); }

ECDSAPubKey ECDSAKey::Public() const {
  return {.KID = KID,
          .Ext = Ext,
          .Kty = Kty,
          .KeyOps = publicOps(KeyOps, "sign", "verify"),
          .Crv = Crv,
          .X = X,
          .Y = Y,
          .Alg = Alg,
          .Use = Use};
}

Status ECDSAKey::Validate() const { return validate(Crv, Alg); }
Status ECDSAKey::ReadJSON(json::Reader& reader) { return readValidated(reader, *this); }

}  // namespace qx::jwk
