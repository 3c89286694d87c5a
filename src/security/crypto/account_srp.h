#pragma once

#include <string>
#include <string_view>

#include "base/result/result.h"
#include "security/crypto/bigint.h"
#include "security/crypto/secret_bytes.h"
#include "security/crypto/secret_key.h"
#include "security/crypto/user_auth.h"
#include "security/srp/srp.h"

namespace qx::crypto {

// The client's side of one sign-in: send HexA, hand the reply to SetB, take SessionRawKey. Wrong credentials are not
// noticed here; they give a key that the service does not share.
class SRP {
 public:
  SRP(UserAuth auth, const BigInt& x, srp::SRP session) : auth_(std::move(auth)), x_(x), session_(std::move(session)) {}

  std::string HexA() const;
  Status SetB(std::string_view hexB);
  Result<SecretBytes> SessionRawKey();
  SRPComputedX ComputedX() const;

 private:
  UserAuth auth_;
  BigInt x_;
  srp::SRP session_;
};

Result<SRP> NewSRPWithEmailPasswordAccountKeyUserAuthSessionID(std::string_view email, std::string_view password,
                                                               const SecretKey& secretKey, std::string_view sessionID,
                                                               const UserAuth& auth);

// A stored x already holds all that the e-mail address, password and Secret Key contribute.
Result<SRP> NewSRPWithComputedXSessionID(const SRPComputedX& x, std::string_view sessionID);

// What a registration gives the service to check sign-ins with.
Result<BigInt> VerifierForEmailPasswordAccountKeyUserAuth(std::string_view email, std::string_view password,
                                                          const SecretKey& secretKey, const UserAuth& auth);

}  // namespace qx::crypto
