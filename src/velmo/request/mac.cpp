/*
 * Signs a request's fields with a key derived from the session's raw key, not with the raw key
 * itself.
 */
#include "velmo/request/mac.h"

#include "base/encoding/encoding.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "core/settings/settings.h"
#include "records/model/session.h"
#include "security/crypto/primitives.h"

namespace qx::request {

std::string RequestMAC(const model::Session& session, std::string_view method, const url::URL& target,
                       std::string_view requestID) {
  constexpr size_t kMACSize = 12;
  const auto key = crypto::SecretBytes::Take(crypto::HMACSHA256(session.RawKey, settings::kRequestMACLabel));
  // Example.com:8443 and example.com give the same MAC.
  const std::string host = text::ToLower(text::Cut(target.Host, ":").Before);
  const std::string message =
      fmt::format("{}|{}|{}{}?{}|v1|{}", session.UUID, method, host, target.Path, target.RawQuery, requestID);
  // The 12 bytes kept encode to 16 characters, with no padding.
  return fmt::format("v1|{}|{}", requestID, base64::RawURLEncode(crypto::HMACSHA256(key, message).substr(0, kMACSize)));
}

}  // namespace qx::request
