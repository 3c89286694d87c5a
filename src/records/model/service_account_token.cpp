#include "records/model/service_account_token.h"

namespace qx::model {

std::string ServiceAccountToken::ExpectedSignatureHash() const {
  return TokenInfo.SignatureHash.empty() ? FirstSeenSignatureHash.value_or("") : TokenInfo.SignatureHash;
}

Result<RegisterServiceAccountTokenRequest> RegisterServiceAccountTokenRequest::FromSAJWT(
    std::string_view name, std::string_view kid, const jwt::SAJWT& token, std::string_view signatureHash) {
  if (token.Audience.size() != 1) return Fail("Multiple JWT audiences is not supported.");
  if (signatureHash.empty()) return Fail("Cannot register a JWT without the corresponding signatureHash");

  model::TokenInfo info{
      .ID = token.ID,
      .Issuer = token.Issuer,
      .Audience = token.Audience.front(),
      .Features = token.Features,
      .Vaults = token.Vaults,
      .SignatureHash = std::string(signatureHash),
  };
  // The token itself carries whole seconds.
  if (!token.Expiry.IsZero()) info.Expiry = token.Expiry.Truncate(1s).UTC();
  return RegisterServiceAccountTokenRequest{
      .Name = std::string(name),
      .Subject = token.Subject,
      .AccountUUID = token.AccountUUID,
      .TokenInfo = std::move(info),
      .KID = std::string(kid),
  };
}

}  // namespace qx::model
