#include "security/crypto/account_srp.h"

#include "base/encoding/encoding.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "security/crypto/muk.h"
#include "security/crypto/password.h"
#include "security/crypto/primitives.h"

namespace qx::crypto {
namespace {

constexpr std::string_view kPrehashedPrefix = "SRP-";
constexpr std::string_view kPlainPrefix = "SRPg-";

// The method comes from the service and ends up as HKDF's info, whose size is limited.
constexpr size_t kMaxMethodSize = 1024;

bool isKnownMethod(std::string_view method) {
  return (method.starts_with(kPrehashedPrefix) || method.starts_with(kPlainPrefix)) && method.size() <= kMaxMethodSize;
}

Result<srp::Group> groupForUserAuth(const UserAuth& auth) {
  const std::string_view size = isKnownMethod(auth.Method) ? text::Cut(auth.Method, "-").After : "";
  int bits = 4096;
  for (const int named : {1024, 1536, 2048, 3072, 6144, 8192}) {
    if (size == std::to_string(named)) bits = named;
  }
  const std::optional<srp::Group> group = srp::KnownGroup(bits);
  if (!group) return Fail("SRP group not found for method: {}", auth.Method);
  return *group;
}

Result<BigInt> computeX(std::string_view email, std::string_view password, const SecretKey& secretKey,
                        const UserAuth& auth) {
  if (!isKnownMethod(auth.Method)) return Fail("Unknown SRP method");
  if (auth.AlgString != kPBES2gHS256 && auth.AlgString != kPBES2HS256) return Fail("Incompatible SRP algorithm");
  const SecretBytes prepared =
      auth.Method.starts_with(kPrehashedPrefix) ? PrehashPassword(password) : NormalizePassword(password);
  const std::string address = text::ToLower(text::TrimSpace(email));
  const std::string salt = QX_TRY(base64::RawURLDecode(auth.Salt));

  if (auth.AlgString == kPBES2gHS256) {
    const SecretBytes x =
        QX_TRY(DeriveFromBothSecrets(prepared, HKDF(salt, address, auth.Method), auth.Iterations, secretKey));
    return BigInt::FromBytes(x);
  }
  const SecretBytes derived = QX_TRY(DeriveFromBothSecrets(prepared, salt, auth.Iterations, secretKey));
  return BigInt::FromBytes(SHA1(salt + SHA1(address + ":" + hex::Encode(derived))));
}

Result<SRP> start(const srp::Group& group, const BigInt& x, std::string_view sessionID, const UserAuth& auth) {
  const BigInt k = BigInt::FromBytes(sessionID);
  if ((k % group.N).IsZero()) return Fail("Invalid SRP k value obtained from session UUID");
  srp::SRP session = QX_TRY(srp::SRP::NewClient(group, x, k));
  return SRP(auth, x, std::move(session));
}

}  // namespace

std::string SRP::HexA() const { return session_.EphemeralPublic().Hex(); }

Status SRP::SetB(std::string_view hexB) {
  const BigInt b = BigInt::FromString(hexB);
  if (b % session_.GetGroup().N <= 1) return Fail("Invalid SRP B value");
  return session_.SetOthersPublic(b);
}

Result<SecretBytes> SRP::SessionRawKey() { return session_.Key(); }

SRPComputedX SRP::ComputedX() const { return {.Auth = auth_, .HexX = x_.Hex()}; }

Result<SRP> NewSRPWithEmailPasswordAccountKeyUserAuthSessionID(std::string_view email, std::string_view password,
                                                               const SecretKey& secretKey, std::string_view sessionID,
                                                               const UserAuth& auth) {
  const srp::Group group = QX_TRY(groupForUserAuth(auth));
  const BigInt x = QX_TRY(computeX(email, password, secretKey, auth));
  return start(group, x, sessionID, auth);
}

Result<SRP> NewSRPWithComputedXSessionID(const SRPComputedX& x, std::string_view sessionID) {
  const srp::Group group = QX_TRY(groupForUserAuth(x.Auth));
  return start(group, BigInt::FromString(x.HexX), sessionID, x.Auth);
}

Result<BigInt> VerifierForEmailPasswordAccountKeyUserAuth(std::string_view email, std::string_view password,
                                                          const SecretKey& secretKey, const UserAuth& auth) {
  const srp::Group group = QX_TRY(groupForUserAuth(auth));
  const BigInt x = QX_TRY(computeX(email, password, secretKey, auth));
  return QX_TRY(srp::SRP::NewClient(group, x)).Verifier();
}

}  // namespace qx::crypto
