#include "records/model/throttle.h"

#include "base/json/record.h"
#include "core/settings/settings.h"

namespace qx::model {

Result<std::string> GenerateSignedThrottleToken(const ThrottleSecret& secret) {
  if (!secret.Secret) return Fail("GenerateThrottleToken failed: No secret set to generate token");
  if (secret.UUID.empty()) return Fail("GenerateThrottleToken failed: No throttle secret UUID");

  const time::Time now = time::Time::Now().UTC();
  paseto::Token token{.Footer = json::Encode(json::Object{{"kid", secret.UUID}})};
  token.SetTime("iat", now);
  token.SetTime("exp", now + 1h);
  return paseto::Sign(token, *secret.Secret, settings::kThrottleTokenAssertion);
}

}  // namespace qx::model
