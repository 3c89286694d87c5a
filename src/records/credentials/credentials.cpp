#include "records/credentials/credentials.h"

#include "base/encoding/encoding.h"

namespace qx::credentials {

Result<crypto::SRP> SigninPasswordCredentials::CreateSRPClient(const std::optional<crypto::UserAuth>& auth,
                                                               std::string_view sessionID) const {
  if (!auth) return Fail("the service sent no authentication parameters");
  return crypto::NewSRPWithEmailPasswordAccountKeyUserAuthSessionID(Email, Password, SecretKey, sessionID, *auth);
}

Result<crypto::MUK> SigninPasswordCredentials::ComputeMasterUnlockKey(const model::EncryptedKeysets& keysets) const {
  const crypto::EncryptedKeysetV1* primary = keysets.EncryptedByMP();
  if (primary == nullptr) return Fail("failed to find active keyset");
  return primary->ComputeMUK(Email, Password, SecretKey);
}

bool SigninSRPComputedXCredentials::IsCompatibleWithUserAuth(const std::optional<crypto::UserAuth>& auth) const {
  return auth == SRPComputedX.Auth;
}

Result<crypto::SRP> SigninSRPComputedXCredentials::CreateSRPClient(const std::optional<crypto::UserAuth>& /*auth*/,
                                                                   std::string_view sessionID) const {
  return crypto::NewSRPWithComputedXSessionID(SRPComputedX, sessionID);
}

Result<crypto::MUK> SigninSRPComputedXCredentials::ComputeMasterUnlockKey(
    const model::EncryptedKeysets& /*keysets*/) const {
  return crypto::MUKFromRawBytes(crypto::SecretBytes::Take(QX_TRY(hex::Decode(HexMUK))));
}

}  // namespace qx::credentials
