#include "peers/desktopapp/ipc/account.h"

#include "base/list/list.h"
#include "base/text/strings.h"
#include "base/url/url.h"
#include "records/constraints/validator.h"
#include "security/crypto/muk.h"

namespace qx::proto {
namespace {

using constraints::Validator;

constexpr size_t kMUKSize = 32;
constexpr size_t kMaxSRPXLength = 64;

// False after any earlier problem too: the checks that follow are then left out.
bool isComplete(const JWK& key, Validator& validator) {
  if (!key.K) validator.Refuse("JWK: K not set");
  if (!key.Alg) validator.Refuse("JWK: algorithm not set");
  if (!key.Kty) validator.Refuse("MUK: key type not set");
  return validator.Ok();
}

void checkKeyOps(const JWK& key, Validator& validator) {
  if (!key.KeyOps) return;
  for (const std::string_view operation : {"decrypt", "encrypt"}) {
    if (!list::Contains(*key.KeyOps, operation)) validator.Refuse(fmt::format("missing {} key op", operation));
  }
}

void checkMUK(const JWK& key, Validator& validator) {
  if (!isComplete(key, validator)) return;
  if (key.K->size() * 6 / 8 != kMUKSize) validator.Refuse("MUK: invalid K length");
  if (key.Alg != "A256GCM") validator.Refuse("MUK: wrong key algorithm");
  if (key.KID != crypto::kMUKKeyID) validator.Refuse("MUK: wrong KID");
  if (key.Kty != "oct") validator.Refuse("MUK: wrong key type");
  checkKeyOps(key, validator);
}

void checkSessionKey(const JWK& key, Validator& validator) {
  if (!isComplete(key, validator)) return;
  if (key.Alg != "A256GCM") validator.Refuse("session key: wrong key algorithm");
  validator.ValidateClientOrServerUUID(key.KID);
  if (key.Kty != "oct") validator.Refuse("session key: wrong key type");
  checkKeyOps(key, validator);
}

void checkSRPX(std::string_view x, Validator& validator) {
  if (!text::ContainsOnly(x, "0123456789abcdefABCDEF")) {
    validator.Refuse("SRP-x contains non-hexadecimal characters");
  } else if (x.empty() || x.size() > kMaxSRPXLength) {
    validator.Refuse(fmt::format("SRP-x unsupported length: {}", x.size()));
  }
}

void checkParsed(const auto& parsed, std::string_view what, Validator& validator) {
  if (!parsed) validator.AddProblem(Fail("invalid {}: {}", what, parsed.error()));
}

}  // namespace

bool NmFullAccountDetails::Validate(Validator& validator) const {
  validator.ValidateClientOrServerUUID(Details.UserUUID);
  validator.ValidateEmail(Details.Email);
  validator.ValidateClientOrServerUUID(Details.AccountUUID);
  checkParsed(url::Parse(Details.SignInAddress), "signin address", validator);
  checkMUK(MUK, validator);
  if (SRPX && !SecretKey) validator.Refuse("SRP-x can only be set in combination with secret key");
  if (SecretKey) checkParsed(crypto::NewSecretKey(*SecretKey), "secret key", validator);
  if (SRPX) checkSRPX(*SRPX, validator);
  return validator.Ok();
}

bool NmDelegatedSession::Validate(Validator& validator) const {
  validator.ValidateClientOrServerUUID(SessionID);
  checkSessionKey(SessionKey, validator);
  checkParsed(url::Parse(Notifier), "notifier URL", validator);
  return validator.Ok();
}

}  // namespace qx::proto
